#!/usr/bin/env bash
# Installs into a temporary prefix and checks that every file a desktop expects is there,
# that the desktop entry validates and that the man pages format.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
    bin/vortexa
    bin/vortexa-render
    share/applications/vortexa.desktop
    share/icons/hicolor/scalable/apps/vortexa.svg
    share/man/man1/vortexa.1
    share/man/man1/vortexa-render.1
)
for size in 16 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/vortexa.png")
done
status=0
for f in "${expected[@]}"; do
    if [ ! -s "$prefix/$f" ]; then
        echo "missing from the install tree: $f"
        status=1
    fi
done
for exe in vortexa vortexa-render; do
    [ -x "$prefix/bin/$exe" ] || { echo "not executable: bin/$exe"; status=1; }
done
for size in 16 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/vortexa.png"
    if [ -s "$png" ]; then
        # A PNG's width and height are the big-endian words at bytes 16 and 20.
        dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
        [ "$dims" = "${size}x${size}" ] || { echo "icon ${size}: is $dims"; status=1; }
    fi
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/vortexa.desktop" || status=1
else
    echo "desktop-file-validate not installed"
    status=1
fi
for page in vortexa.1 vortexa-render.1; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/$page" 2>&1 >/dev/null || true)
    [ -z "$out" ] || { echo "man $page: $out"; status=1; }
done
[ $status -eq 0 ] && echo "install tree complete: ${#expected[@]} files"
exit $status
