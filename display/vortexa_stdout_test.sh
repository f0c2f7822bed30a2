#!/usr/bin/env bash
# The real program's standard output: unbuffered, so the first lines are there while it runs,
# beginning with its path and the two palette codes. The program is ended once they are seen.
set -uo pipefail
exe=${1:?usage: vortexa_stdout_test.sh path/to/vortexa}
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
    "$exe" >"$work/out" 2>"$work/err" &
pid=$!

# Waits for the lines, but never longer than the watchdog allows.
for _ in $(seq 1 300); do
    [ "$(wc -l <"$work/out")" -ge 3 ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

expected=$(printf '%s\n' "$exe" "DiveSetSourcePalette 0x0000" "DiveSetDestinationPalette 0x0000")
actual=$(head -n 3 "$work/out")
if [ "$actual" != "$expected" ]; then
    echo "FAIL: the first lines of standard output were:"
    sed 's/^/    /' "$work/out" | head -n 10
    echo "standard error:"
    sed 's/^/    /' "$work/err" | head -n 10
    exit 1
fi
echo "ok   path and palette codes come first, unbuffered"
