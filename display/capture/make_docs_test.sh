#!/usr/bin/env bash
# scripts/make-docs makes every picture README.md shows, as PNG files, and says plainly when
# the programs it needs are not built.
set -euo pipefail
src=$1
build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$src/scripts/make-docs" "$build" "$out/docs" >"$out/log" 2>&1 || {
    cat "$out/log" >&2
    fail "make-docs failed"
}
made=$(cd "$out/docs" && ls)
[ "$(echo "$made" | wc -l)" -eq 9 ] || fail "expected nine pictures, got: $made"
for f in "$out"/docs/*; do
    [ "$(head -c 8 "$f" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$f is not a PNG"
done

# Every picture the README shows is one the script makes, and is committed.
shown=$(grep -o '(docs/[^)]*\.png)' "$src/README.md" | tr -d '()' | sort -u)
[ -n "$shown" ] || fail "README.md shows no picture from docs/"
for path in $shown; do
    [ -f "$out/$path" ] || fail "README.md shows $path, which make-docs does not make"
    [ -f "$src/$path" ] || fail "README.md shows $path, which is not in the project"
done

# Without the programs: one clear line and a failure, nothing written.
empty=$(mktemp -d)
if "$src/scripts/make-docs" "$empty" "$out/none" 2>"$out/err"; then
    fail "make-docs succeeded without programs"
fi
rmdir "$empty"
grep -q "is not built; run 'make docs'" "$out/err" || fail "unclear message: $(cat "$out/err")"
[ ! -e "$out/none" ] || fail "make-docs wrote pictures without programs"
echo "make-docs: all pictures made"
