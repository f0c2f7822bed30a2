# Test support for scripts that drive the real program on a real X server with a window manager
# (Xvfb and openbox). Sourced; sets `work` (a private folder, removed at exit) and the
# environment the program runs in. Each server takes a display number of its own (Xvfb
# -displayfd), so parallel runs never meet.
#
#   x11_need "what installs them" TOOL...   exit 77 (skipped) when a tool is missing
#   x11_start_server WIDTHxHEIGHT [bare]    Xvfb and openbox (bare: no window manager); DISPLAY set
#   x11_stop_all                            program_pid, openbox_pid, xvfb_pid ended (also at exit)
#   fail, begin_case, end_case, failures    the cases' verdicts
#   wait_for CMD...                         polls about a minute (wait_tries tenths of a second)
#   visible NAME_REGEX                      the first visible window of that name
#   window_manager_running

x11_need() {
    local why=$1 tool
    shift
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed; $why"
            exit 77
        fi
    done
}

work=$(mktemp -d)
xvfb_pid='' openbox_pid='' program_pid=''
x11_stop_all() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
    [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null && wait "$openbox_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    program_pid='' openbox_pid='' xvfb_pid=''
}
trap 'x11_stop_all; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_SCALE_FACTOR

failures=0 case_name='' case_failures=0
fail() {
    echo "FAIL${case_name:+ $case_name}: $*"
    failures=$((failures + 1))
}
begin_case() { case_name=$1 case_failures=$failures; }
end_case() { [ "$failures" = "$case_failures" ] && echo "ok   $case_name"; }

# A busy machine starves the program's idle-priority render thread for a while.
wait_tries=${wait_tries:-600}
wait_for() {
    local _
    for _ in $(seq 1 "$wait_tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

visible() {
    local w
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$w" ] && echo "$w"
}

window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

x11_start_server() {
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    if ! wait_for test -s "$work/display"; then
        echo "FAIL: Xvfb did not start:"
        sed 's/^/    /' "$work/xvfb.log"
        exit 1
    fi
    export DISPLAY=":$(head -n 1 "$work/display")"
    [ "${2:-}" = bare ] && return 0
    local attempt
    for attempt in 1 2; do
        XDG_CONFIG_HOME="$work/openbox-config" openbox --sm-disable >"$work/openbox.log" 2>&1 &
        openbox_pid=$!
        wait_for window_manager_running && return 0
        echo "openbox did not start on $DISPLAY (attempt $attempt):"
        sed 's/^/    /' "$work/openbox.log"
        kill "$openbox_pid" 2>/dev/null
        wait "$openbox_pid" 2>/dev/null
        openbox_pid=''
    done
    echo "FAIL: no window manager"
    exit 1
}
