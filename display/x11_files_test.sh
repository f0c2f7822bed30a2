#!/usr/bin/env bash
# The real program on a real X server (Xvfb, openbox), driven with xdotool: drag boxes zoom far
# below double precision (x range under 1e-30, the deep engine), Ctrl+S saves every image
# through the file dialog, and vortexa-render --from of each saved file gives the very same
# pixels and colours; Alt+Left and Alt+Right step back and forward, and the image saved there
# records the view saved there before; Ctrl+O of a file that holds no record shows a message box
# and renders nothing. Skipped (77) when the tools are missing.
set -uo pipefail
exe=${1:?usage: x11_files_test.sh path/to/vortexa path/to/vortexa-render}
render=${2:?usage: x11_files_test.sh path/to/vortexa path/to/vortexa-render}

wait_tries=900
source "$(dirname "${BASH_SOURCE[0]}")/../testing/x11/session.sh"
png_file="$(dirname "${BASH_SOURCE[0]}")/../testing/x11/png_file.py"
x11_need "scripts/install-deps installs xvfb, openbox, xdotool and x11-utils" \
    Xvfb openbox xdotool xprop python3
x11_start_server 1600x1200

XDG_CONFIG_HOME="$work/config" "$exe" >"$work/out" 2>"$work/err" &
program_pid=$!

idle_window() { xdotool search --onlyvisible --name '^Vortexa is idle$' 2>/dev/null | head -n 1; }
renders() { grep -c '^DiveAllocImageBuffer' "$work/out"; }
# Waits for a render after the given count of them, then for the idle title.
wait_render() {
    wait_for sh -c "[ \$(grep -c '^DiveAllocImageBuffer' '$work/out') -gt $1 ]" &&
        wait_for sh -c "xdotool search --onlyvisible --name '^Vortexa is idle\$' >/dev/null 2>&1"
}
wait_render 0 || { echo "FAIL: no first render"; cat "$work/err"; exit 1; }
main=$(idle_window)

# Return in a dialog; another when the first only took the name field's completion. Each
# Return goes to the dialog, and the next only after ten seconds in which the dialog neither
# closed nor opened a message box: on a busy machine a Return sent while the dialog was still
# closing reached the message box its answer opened and closed it before the test saw it.
press_return_until_gone() {
    local _ tick dialog
    dialog=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$dialog" ] || return 0
    for _ in 1 2 3; do
        xdotool search --onlyvisible --name '^Vortexa: ' >/dev/null 2>&1 && return 0
        xdotool windowactivate --sync "$dialog" 2>/dev/null
        xdotool key Return
        for tick in $(seq 100); do
            sleep 0.1
            xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
            xdotool search --onlyvisible --name '^Vortexa: ' >/dev/null 2>&1 && return 0
        done
    done
}

# Ctrl+S, the name typed into the dialog, Return; the file must appear.
save_as() {
    xdotool windowactivate --sync "$main" 2>/dev/null
    xdotool key ctrl+s
    wait_for sh -c "xdotool search --onlyvisible --name '^Save image\$' >/dev/null 2>&1" ||
        { fail "no save dialog for $1"; return 1; }
    local dialog
    dialog=$(xdotool search --onlyvisible --name '^Save image$' | head -n 1)
    xdotool windowactivate --sync "$dialog" 2>/dev/null
    xdotool type --delay 2 "$1"
    press_return_until_gone '^Save image$'
    wait_for test -s "$1" || { fail "$1 was not saved"; return 1; }
    wait_for sh -c "! xdotool search --onlyvisible --name '^Save image\$' >/dev/null 2>&1"
}

# vortexa-render --from of the saved file: the same pixels, colour table and record.
renders_again() {
    "$render" --from "$1" --quiet --png "$work/again.png" >/dev/null 2>"$work/render.err" ||
        { fail "--from $1: $(cat "$work/render.err")"; return; }
    python3 "$png_file" same "$1" "$work/again.png" || fail "$1 and its render again differ"
}

record() { python3 "$png_file" text "$1" "$2"; }

# A drag box of 6 pels around the point, from its top-left corner to the right.
zoom_at() {
    local before
    before=$(renders)
    xdotool mousemove --window "$main" $(($1 - 3)) $(($2 - 3)) mousedown 1 \
        mousemove --window "$main" $(($1 + 1)) $(($2 + 1)) \
        mousemove --window "$main" $(($1 + 3)) $(($2 + 3)) mouseup 1
    wait_render "$before" || fail "no render after a zoom at $1,$2"
}

# Where the next box goes: the pel near the middle whose neighbourhood holds the most values,
# so the zooms stay on the set's edge.
next_point() { python3 "$png_file" edge "$1"; }

# A limit that keeps the edge in view at every depth.
panel=$(xdotool search --onlyvisible --name '^Vortexa$' | head -n 1)
before=$(renders)
# Two digits each: no name is the start of another, which the name field would complete.
save_as "$work/zoom-00.png" && renders_again "$work/zoom-00.png"
for step in $(seq -w 1 16); do
    read -r x y < <(next_point "$work/zoom-$(printf %02d $((10#$step - 1))).png")
    zoom_at "$x" "$y"
    save_as "$work/zoom-$step.png" && renders_again "$work/zoom-$step.png"
done
range=$(record "$work/zoom-16.png" Vortexa-View | cut -d, -f3)
python3 -c "import sys; sys.exit(0 if float('$range') < 1e-30 else 1)" ||
    fail "the last x range is $range, not below 1e-30"
[ -n "$(record "$work/zoom-16.png" Vortexa-Deep-View)" ] || fail "the deep view was not recorded"

# Back two views and forward one: each image saved there records the view saved there before.
for key in alt+Left alt+Left alt+Right; do
    before=$(renders)
    xdotool windowactivate --sync "$main" 2>/dev/null
    xdotool key "$key"
    wait_render "$before" || fail "no render after $key"
done
save_as "$work/history.png" && renders_again "$work/history.png"
for key in Vortexa-View Vortexa-Deep-View Vortexa-Iterations; do
    [ "$(record "$work/history.png" "$key")" = "$(record "$work/zoom-15.png" "$key")" ] ||
        fail "back and forward: $key is not the one of the 15th zoom"
done

# A file without a record: a message box, and no render. The name is typed into the dialog;
# when the dialog is still open after the Returns (on a loaded machine a keystroke of the name
# can go astray, and the dialog then waits for a file that does not exist), it is closed and
# the open tried once more. Returns 1 when no message box came.
open_without_record() {
    xdotool windowactivate --sync "$main" 2>/dev/null
    xdotool key ctrl+o
    wait_for sh -c "xdotool search --onlyvisible --name '^Open image\$' >/dev/null 2>&1" ||
        { fail "no open dialog"; return 2; }
    local dialog box
    dialog=$(xdotool search --onlyvisible --name '^Open image$' | head -n 1)
    xdotool windowactivate --sync "$dialog" 2>/dev/null
    xdotool type --delay 2 "$work/text.png"
    press_return_until_gone '^Open image$'
    if xdotool search --onlyvisible --name '^Open image$' >/dev/null 2>&1 &&
        ! xdotool search --onlyvisible --name '^Vortexa: ' >/dev/null 2>&1; then
        xdotool windowactivate --sync "$dialog" 2>/dev/null
        xdotool key Escape
        wait_for sh -c "! xdotool search --onlyvisible --name '^Open image\$' >/dev/null 2>&1"
        return 1
    fi
    wait_for sh -c "xdotool search --onlyvisible --name '^Vortexa: Open\$' >/dev/null 2>&1" ||
        return 1
    box=$(xdotool search --onlyvisible --name '^Vortexa: Open$' | head -n 1)
    xdotool windowactivate --sync "$box" 2>/dev/null
    xdotool key Return
    wait_for sh -c "! xdotool search --onlyvisible --name '^Vortexa: Open\$' >/dev/null 2>&1" ||
        fail "the message box stayed"
    return 0
}
echo "not an image" >"$work/text.png"
before=$(renders)
open_without_record
opened=$?
if [ "$opened" = 1 ]; then
    echo "note: the open dialog took no name; trying once more"
    open_without_record
    opened=$?
fi
if [ "$opened" = 1 ]; then
    fail "no message box for a file without a record; windows shown:"
    for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
        echo "    $(xdotool getwindowname "$id" 2>/dev/null)"
    done
fi
sleep 0.5
[ "$(renders)" = "$before" ] || fail "a file without a record started a render"

kill "$program_pid" 2>/dev/null
wait "$program_pid" 2>/dev/null
program_pid=''
[ "$failures" = 0 ] && echo "ok" && exit 0
exit 1
