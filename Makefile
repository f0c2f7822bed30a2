# Vortexa: `make run` builds and starts the explorer, `make test` runs every test.
# Both first install what is missing (scripts/install-deps).
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CMAKE_FLAGS ?=
DEEP_COMPARE_SIZE ?= 128

.PHONY: all deps build run test engine-alone bench bench-compare bench-deep-compare asan tsan fuzz install docs clean

all: build

deps:
	@scripts/install-deps

build/build.ninja: | deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps build/build.ninja
	cmake --build build -j $(JOBS)

run: build
	@scripts/run-vortexa build/vortexa

test: build
	scripts/run-tests build

# The engine and the palette with their tests in a build configured without Qt.
engine-alone: deps
	JOBS=$(JOBS) scripts/engine-alone build-engine

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS) --target vortexa-bench vortexa-deep-bench vortexa-render vortexa-plain \
		vortexa vortexa-title-wait vortexa-qt-floor
	rm -f build-bench/bench-summary.txt
	VORTEXA_BENCH_SUMMARY=build-bench/bench-summary.txt build-bench/bench/vortexa-bench
	build-bench/bench/vortexa-deep-bench bench/deep/deep_views.txt
	bench/whole-process build-bench --summary build-bench/bench-summary.txt
	$(MAKE) --no-print-directory bench-compare

# The eight views at 2048x2048 as whole processes against Debian's fractalnow in double precision.
bench-compare: deps
	@scripts/install-deps fractalnow || echo "bench-compare: fractalnow could not be installed"
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS) --target vortexa-render
	bench/compare-fractalnow build-bench

# The deep engine against fractalnow's multiple precision on the seahorse views (minutes).
bench-deep-compare: deps
	@scripts/install-deps fractalnow bc
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS) --target vortexa-render
	bench/deep/compare-fractalnow build-bench $(DEEP_COMPARE_SIZE)

asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORTEXA_SANITIZE=address $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		scripts/run-tests build-asan

# The build runs its icon renderer, whose Qt image threads ThreadSanitizer cannot follow (Qt is
# not built with it); that tool is not under test, so the build does not report.
tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORTEXA_SANITIZE=thread $(CMAKE_FLAGS)
	TSAN_OPTIONS=report_bugs=0 cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/scripts/tsan.supp \
		scripts/run-tests build-tsan

# Fuzzing with clang's libFuzzer under AddressSanitizer and UBSan: FUZZ_RUNS inputs per target.
FUZZ_RUNS ?= 1000000

fuzz:
	@scripts/install-deps clang-14 libclang-rt-14-dev
	cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS)
	fuzz/run-fuzz build-fuzz $(FUZZ_RUNS)

install: build
	cmake --install build --prefix $(PREFIX)

docs: build
	scripts/make-docs build docs

clean:
	rm -rf build build-engine build-bench build-asan build-tsan build-fuzz
