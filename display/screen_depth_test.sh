#!/usr/bin/env bash
# The real program on real X servers of 24, 16, 15 and 8 bits per pixel (the 8-bit ones with
# a colour map, a fixed map, true colour and grey): each must come up, show the image and the
# panel, and end with status 0 when its window is closed. The 24-bit run is the reference the
# others are held against. Exit 77 (skipped) only where no X server can be started at all.
set -uo pipefail
program=${1:?usage: screen_depth_test.sh path/to/vortexa}
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

for tool in Xvfb openbox xdotool xprop import convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is missing (scripts/install-deps installs it)"
        exit 1
    fi
done

# Starts Xvfb with the given screen options on a display number it picks itself, so parallel
# runs never meet; the number is in $dir/display once the server accepts clients.
start_server() {
    local dir=$1
    shift
    Xvfb -displayfd 3 -nolisten tcp -screen 0 "$@" 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    local server=$!
    pids+=("$server")
    for _ in $(seq 100); do
        [ -s "$dir/display" ] && return 0
        kill -0 "$server" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Starts openbox on $DISPLAY and waits until it manages the screen.
start_window_manager() {
    local dir=$1
    XDG_CONFIG_HOME="$dir/wm" openbox >"$dir/openbox.log" 2>&1 &
    pids+=($!)
    wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' 100
}

# Waits up to $2 tenths of a second for a command to succeed.
wait_for() {
    local command=$1 tenths=$2
    for _ in $(seq "$tenths"); do
        eval "$command" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# Mean red, green and blue (0-255) of a part of a picture, and its number of colours.
measure() {
    convert "$1" -crop "$2" +repage -format '%[fx:int(255*mean.r)] %[fx:int(255*mean.g)] %[fx:int(255*mean.b)] %k' info:
}

failures=0
fail() {
    echo "FAIL $1: $2"
    failures=$((failures + 1))
}

# Ends the processes of the last case, so that each case has the machine to itself.
end_case() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    pids=()
}

reference=""
# name | Xvfb screen | 1 for the reference run | what is measured: the screen as it shows, or
# each window through its own colour map (the screen shows one map at a time, the focused
# window's, where a window cannot share the screen's)
while IFS='|' read -r name screen is_reference capture; do
    [ -z "$name" ] && continue
    end_case
    dir="$work/${name// /_}"
    mkdir -p "$dir/config" "$dir/wm"
    # shellcheck disable=SC2086 # the screen field is several options
    if ! start_server "$dir" $screen; then
        if [ "$is_reference" = 1 ]; then
            echo "SKIP: Xvfb cannot start here:"
            sed 's/^/    /' "$dir/xvfb.log"
            exit 77
        fi
        fail "$name" "Xvfb -screen 0 $screen does not start: $(tail -3 "$dir/xvfb.log")"
        continue
    fi
    export DISPLAY=":$(cat "$dir/display")"
    if ! start_window_manager "$dir"; then
        # Seen once beside the other tests' servers: openbox could not open the display the
        # server had just announced. One more server and window manager, as session.sh gives
        # its window manager a second try.
        echo "     $name: openbox did not start on $DISPLAY: $(tail -1 "$dir/openbox.log"); the server's log: $(tail -2 "$dir/xvfb.log")"
        end_case
        rm -f "$dir/display"
        # shellcheck disable=SC2086 # the screen field is several options
        if ! start_server "$dir" $screen; then
            fail "$name" "Xvfb -screen 0 $screen does not start again: $(tail -3 "$dir/xvfb.log")"
            continue
        fi
        export DISPLAY=":$(cat "$dir/display")"
        if ! start_window_manager "$dir"; then
            fail "$name" "openbox did not start on a second server either: $(tail -3 "$dir/openbox.log")"
            continue
        fi
    fi

    # The program's status is written to a file when it ends (a process that has ended but
    # is not yet waited for still answers kill -0).
    (
        env -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$dir/config" "$program" >"$dir/stdout" 2>"$dir/stderr" &
        echo $! >"$dir/pid"
        wait $!
        echo $? >"$dir/status"
    ) &
    wait_for '[ -s "$dir/pid" ]' 100
    pids+=("$(cat "$dir/pid")")
    running() { [ ! -s "$dir/status" ]; }
    wait_for '! running || xdotool search --name "^Vortexa is idle$"' 600
    if ! running; then
        fail "$name" "the program ended with status $(cat "$dir/status") before its first render was shown; standard error:"
        sed 's/^/    /' "$dir/stderr" | head -20
        continue
    fi
    if ! xdotool search --name "^Vortexa is idle$" >/dev/null; then
        fail "$name" "no \"Vortexa is idle\" title within 60 s; standard error:"
        sed 's/^/    /' "$dir/stderr" | head -20
        continue
    fi
    # Both windows shown (a loaded machine maps them late), then the last blit and the panel's
    # statistics reach the screen.
    wait_for 'xdotool search --onlyvisible --name "^Vortexa is idle$" >/dev/null &&
              xdotool search --onlyvisible --name "^Vortexa$" >/dev/null' 100
    sleep 1
    main=$(xdotool search --onlyvisible --name "^Vortexa is idle$" | head -1)
    panel=$(xdotool search --onlyvisible --name "^Vortexa$" | head -1)
    if [ -z "$main" ] || [ -z "$panel" ]; then
        fail "$name" "the main window or the panel is not shown (main '$main', panel '$panel')"
        continue
    fi
    import -window root -depth 8 "$dir/shot.png"
    if ! running; then
        fail "$name" "the program died after its first render: $(tail -5 "$dir/stderr")"
        continue
    fi
    box() { xdotool getwindowgeometry "$1" |
        awk '/Position/ { split($2, p, ","); x = p[1]; y = p[2] }
             /Geometry/ { print $2 "+" x "+" y }'; }
    if [ "$capture" = screen ]; then
        read -r ir ig ib icolours <<<"$(measure "$dir/shot.png" "$(box "$main")")"
        read -r pr pg pb pcolours <<<"$(measure "$dir/shot.png" "$(box "$panel")")"
    else
        import -window "$main" -depth 8 "$dir/main.png"
        import -window "$panel" -depth 8 "$dir/panel.png"
        read -r ir ig ib icolours <<<"$(measure "$dir/main.png" "100%x100%+0+0")"
        read -r pr pg pb pcolours <<<"$(measure "$dir/panel.png" "100%x100%+0+0")"
    fi
    echo "     $name: image mean $ir $ig $ib, $icolours colours; panel mean $pr $pg $pb, $pcolours colours"
    if [ -z "$ib" ] || [ -z "$pb" ]; then
        fail "$name" "the windows could not be measured"
        continue
    fi

    # The default view in the first palette: dark green surroundings, the set black, a bright
    # green border. A blank or black window, or colours of another map, fall outside.
    if [ "$icolours" -lt 8 ] || [ "$ig" -le "$ir" ] || [ "$ig" -le "$ib" ] || [ "$ig" -lt 8 ]; then
        fail "$name" "the main window does not show the image (mean $ir $ig $ib, $icolours colours)"
    fi
    if [ -n "$reference" ]; then
        read -r rr rg rb <<<"$reference"
        for pair in "$ir $rr" "$ig $rg" "$ib $rb"; do
            read -r got want <<<"$pair"
            if [ $((got > want ? got - want : want - got)) -gt 10 ]; then
                fail "$name" "the image's mean colour $ir $ig $ib is far from the 24-bit $reference"
                break
            fi
        done
    elif [ "$is_reference" = 1 ]; then
        reference="$ir $ig $ib"
    fi
    # The panel: light controls with dark text.
    if [ "$pcolours" -lt 3 ] || [ "$pr" -lt 160 ] || [ "$pg" -lt 160 ] || [ "$pb" -lt 160 ]; then
        fail "$name" "the panel is not drawn (mean $pr $pg $pb, $pcolours colours)"
    fi
    if grep -q . "$dir/stderr" && grep -v '^QStandardPaths' "$dir/stderr" | grep -q .; then
        fail "$name" "unexpected lines on standard error: $(head -5 "$dir/stderr")"
    fi

    # The window manager's close key, as a user would press it; a key pressed before the
    # window has the focus is lost, so it is pressed again after a while.
    closed=0
    for _ in 1 2 3 4 5; do
        xdotool windowactivate --sync "$main" >/dev/null 2>&1
        wait_for "[ \"\$(xdotool getactivewindow)\" = $main ]" 20
        xdotool key --clearmodifiers alt+F4
        wait_for '! running' 60 && { closed=1; break; }
    done
    if [ "$closed" = 0 ]; then
        fail "$name" "the program did not end when its window was closed; the window manager says: $(tail -3 "$dir/openbox.log")"
        continue
    fi
    status=$(cat "$dir/status")
    [ "$status" -eq 0 ] || fail "$name" "the program ended with status $status: $(tail -5 "$dir/stderr")"
    [ "$(head -1 "$dir/stdout")" = "$program" ] || fail "$name" "first line: $(head -1 "$dir/stdout")"
    [ "$status" -eq 0 ] && [ "$failures" -eq 0 ] && echo "ok   $name"
done <<'CASES'
24 bits|1024x768x24|1|screen
16 bits|1024x768x16|0|screen
15 bits|1024x768x15|0|screen
8 bits with a colour map|1024x768x8|0|screen
8 bits with a fixed map|1024x768x8 -cc 2|0|screen
8 bits of true colour|1024x768x8 -cc 4|0|screen
8 bits of grey, windows in colour|1024x768x8 -cc 1|0|window
CASES

exit $((failures > 0))
