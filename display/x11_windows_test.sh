#!/usr/bin/env bash
# The real program on a real X server with a window manager (Xvfb and openbox), where frames get
# the window manager's decorations and a window without an inside is unmapped: stored places
# that could not be shown or reached, the first preset's client, a size of 0 typed into the
# panel, and the panel on a scaled screen; last, on a server without a window manager, the
# first placement. Each server runs on a display number of its own
# (Xvfb -displayfd), so parallel runs never meet. Skipped (77) when the tools are missing.
set -uo pipefail
exe=${1:?usage: x11_windows_test.sh path/to/vortexa}

source "$(dirname "${BASH_SOURCE[0]}")/../testing/x11/session.sh"
x11_need "scripts/install-deps installs xvfb, openbox, xdotool and x11-utils" \
    Xvfb openbox xdotool xwininfo xprop

# start_program [WinPos value] [environment assignments...]: a fresh profile (holding the value
# when given), the program started and idle after its first render; main_window and
# panel_window name its two windows.
start_program() {
    local stored=$1
    shift
    rm -rf "$work/config"
    mkdir -p "$work/config/vortexa"
    [ -n "$stored" ] && printf '[Kaleidra]\nWinPos=%s\n' "$stored" >"$work/config/vortexa/profile.ini"
    env "$@" XDG_CONFIG_HOME="$work/config" "$exe" >"$work/out" 2>"$work/err" &
    program_pid=$!
    main_window='' panel_window=''
    wait_for visible '^Vortexa is idle$' >/dev/null || fail "the main window never showed idle"
    main_window=$(visible '^Vortexa is idle$')
    wait_for visible '^Vortexa$' >/dev/null || fail "the panel never showed"
    panel_window=$(visible '^Vortexa$')
}

# Ends the program as a user does (the window manager's close on the main window). The key
# goes to the active window: pressed again should the panel have kept the focus.
close_program() {
    local _
    for _ in $(seq 1 20); do
        [ -n "$main_window" ] || break
        xdotool windowactivate --sync "$main_window" key alt+F4 2>/dev/null
        for _ in $(seq 1 30); do
            program_ended && break 2
            sleep 0.1
        done
    done
    if ! wait_for program_ended; then
        fail "the program did not end after the close"
        kill "$program_pid" 2>/dev/null
        wait "$program_pid" 2>/dev/null
    fi
    program_pid=''
}
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

# The first shown window whose name matches; fails when there is none.

# frame WINDOW: "left top right bottom" of the frame around the window (client + decorations)
# in X coordinates, and its map state.
frame() {
    local x y w h extents
    [ -n "$1" ] || { echo "none none none none"; return 1; }
    read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4}
        /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
    # None without a window manager.
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //; s/,//gp')
    [ -n "$extents" ] || extents='0 0 0 0'
    read -r el er et eb <<<"$extents"
    echo $((x - el)) $((y - et)) $((x + w + er)) $((y + h + eb))
}
map_state() { [ -n "$1" ] && xwininfo -id "$1" | awk '/Map State/ {print $3}'; }

# click_du X Y: a click at the panel's dialog units (x rightward, y upward in a template of
# 136 x 211 units): the panel's inside is the template scaled, whatever the font.
click_du() {
    local x y w h
    [ -n "$panel_window" ] || return 1
    read -r x y w h < <(xwininfo -id "$panel_window" | awk '/Absolute upper-left X/ {x=$4}
        /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
    xdotool windowactivate --sync "$panel_window" 2>/dev/null
    xdotool mousemove --sync $((x + $1 * w / 136)) $((y + (211 - $2) * h / 211)) click 1
}
type_du() {
    click_du "$1" "$2" && xdotool key ctrl+a && xdotool type "$3"
}
lines() { grep -c "$1" "$work/out"; }
more_lines() { [ "$(lines "$1")" -gt "$2" ]; }
at_least_lines() { [ "$(lines "$1")" -ge "$2" ]; }
last_size() { grep '^SIZE: ' "$work/out" | tail -n 1; }
stored() { sed -n 's/^WinPos=//p' "$work/config/vortexa/profile.ini"; }

# Template places (dialog units) of the controls used here.
SIZE640='13 120' SIZE1024='13 100' CUSTOM='13 80' WIDTH='61 80' HEIGHT='89 80'

x11_start_server 1600x1200

begin_case "a stored 1x1 frame is not used"
start_program "100 100 1 1 1 20 1 5"
[ -n "$main_window" ] && [ "$(map_state "$main_window")" = IsViewable ] ||
    fail "the main window is not shown"
[ "$(last_size)" = "SIZE: 640x640" ] || fail "client $(last_size), wanted the first start's 640x640"
read -r left top _ _ < <(frame "$main_window")
[ "$left" -ge 0 ] && [ "$left" -le 8 ] && [ "$top" -ge 0 ] && [ "$top" -le 8 ] ||
    fail "frame at $left,$top, wanted the top-left corner"
close_program
end_case

begin_case "a frame stored with its top above the screen comes back with its title bar on it"
start_program "100 1190 642 665 1 20 1 5"
read -r left top right bottom < <(frame "$main_window")
[ "$left $top $right $bottom" = "100 0 742 665" ] ||
    fail "frame $left,$top - $right,$bottom, wanted its top on the screen's top: 100,0 - 742,665"
close_program
[ "$(stored)" = "100 535 642 665 1 20 1 5" ] || fail "stored $(stored)"
end_case

begin_case "a frame left partly off the screen comes back where it was"
start_program "1400 300 642 665 1 20 1 5"
read -r left top right bottom < <(frame "$main_window")
[ "$left $top $right $bottom" = "1400 235 2042 900" ] ||
    fail "frame $left,$top - $right,$bottom, wanted 1400,235 - 2042,900"
close_program
end_case

begin_case "Custom with 0x0 keeps the main window shown, its title bar on the screen"
start_program ""
type_du $WIDTH 0
type_du $HEIGHT 0
# The second time the size is the same: no render, but the window is sized again and blitted.
for round in 1 2; do
    blits=$(lines '^DiveBlitImage')
    click_du $CUSTOM
    wait_for more_lines '^DiveBlitImage' "$blits" || fail "Custom $round did not resize"
    sleep 0.5 # the window manager's answer to the new size
    [ "$(map_state "$main_window")" = IsViewable ] ||
        fail "after Custom $round the main window is unmapped"
    [ "$(last_size)" = "SIZE: 1x1" ] || fail "after Custom $round: $(last_size), wanted 1x1"
    read -r left top right bottom < <(frame "$main_window")
    [ "$top" -ge 0 ] && [ $((bottom - top)) -gt 20 ] ||
        fail "after Custom $round the frame is $left,$top - $right,$bottom"
done
[ "$(lines '^Render refused')" = 1 ] || fail "$(lines '^Render refused') renders refused, wanted 1"
sizes=$(lines '^SIZE: ')
click_du $SIZE640
wait_for more_lines '^SIZE: ' "$sizes" || fail "the preset did not resize"
sleep 0.5
read -r left top right bottom < <(frame "$main_window")
[ "$top" -ge 0 ] && [ "$top" -le 8 ] || fail "after the preset the frame's top is at $top"
close_program
read -r _ y _ cy _ < <(stored)
[ $((1200 - y - cy)) -ge 0 ] || fail "stored $(stored): its top is off the screen"
end_case

begin_case "the panel on a screen scaled by 3 lies wholly on it"
start_program "" QT_SCALE_FACTOR=3
read -r left top right bottom < <(frame "$panel_window")
[ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le 1600 ] && [ "$bottom" -le 1200 ] ||
    fail "panel frame $left,$top - $right,$bottom on a 1600x1200 screen"
close_program
end_case
x11_stop_all

x11_start_server 1024x768

begin_case "the first preset gives the client it was sized for"
start_program ""
sizes=$(lines '^SIZE: ')
click_du $SIZE1024
wait_for more_lines '^SIZE: ' "$sizes" || fail "the preset did not resize"
first=$(grep '^SIZE: ' "$work/out" | sed -n "$((sizes + 1))p")
[ "$first" = "SIZE: 1024x1024" ] || fail "the first preset gave $first"
close_program
end_case
x11_stop_all

# An X server alone: nothing frames the windows, so no room is left for decorations.
x11_start_server 800x600 bare

begin_case "without a window manager the main window starts in the screen's corner"
start_program ""
read -r left top right bottom < <(frame "$main_window")
[ "$left $top $right $bottom" = "0 0 640 640" ] ||
    fail "main window $left,$top - $right,$bottom, wanted 0,0 - 640,640"
read -r left top right bottom < <(frame "$panel_window")
[ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le 800 ] && [ "$bottom" -le 600 ] ||
    fail "panel $left,$top - $right,$bottom on an 800x600 screen"
# No window manager to close it: the program ends as a terminated process does.
kill "$program_pid" && wait "$program_pid" 2>/dev/null
program_pid=''
end_case
x11_stop_all

exit $((failures > 0))
