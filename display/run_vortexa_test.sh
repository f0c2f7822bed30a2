#!/usr/bin/env bash
# The launcher behind `make run`: on a machine without a display it must say so plainly and
# fail, and with a usable platform it must start the program it is given.
set -uo pipefail
launcher=${1:?usage: run_vortexa_test.sh path/to/scripts/run-vortexa}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A stand-in for the program, so the cases that start it need no window system.
printf '#!/bin/sh\necho "program started"\n' >"$work/fake-vortexa"
chmod +x "$work/fake-vortexa"
mkdir -p "$work/runtime"

# A local display number no X server holds here (no socket, no lock), for the stale case.
stale=93
while [ -e "/tmp/.X11-unix/X$stale" ] || [ -e "/tmp/.X$stale-lock" ]; do
    stale=$((stale + 1))
done

failures=0
# name | environment assignments | expected exit status | text expected in the output
while IFS='|' read -r name assignments status text; do
    [ -z "$name" ] && continue
    output=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        XDG_RUNTIME_DIR="$work/runtime" $assignments timeout 10 "$launcher" "$work/fake-vortexa" 2>&1)
    actual=$?
    if [ "$actual" != "$status" ] || [[ "$output" != *"$text"* ]]; then
        echo "FAIL $name: status $actual (wanted $status), output:"
        echo "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
done <<CASES
no display at all|NOTHING_SET=1|1|Vortexa needs a display
no display at all names the variables|NOTHING_SET=1|1|DISPLAY and WAYLAND_DISPLAY are not set
stale local X display|DISPLAY=:$stale|1|is not running
xcb asked for without an X display|QT_QPA_PLATFORM=xcb|1|Vortexa needs a display
wayland asked for without a compositor|QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-93|1|no Wayland display found
offscreen platform needs no display|QT_QPA_PLATFORM=offscreen|0|program started
remote X display is left to the program|DISPLAY=somehost:0|0|program started
CASES

# A missing program is reported, not attempted.
output=$(env QT_QPA_PLATFORM=offscreen "$launcher" "$work/not-built" 2>&1)
if [ $? -eq 1 ] && [[ "$output" == *"not built yet"* ]]; then
    echo "ok   program not built"
else
    echo "FAIL program not built: $output"
    failures=$((failures + 1))
fi

exit $((failures > 0))
