#!/usr/bin/env bash
# The real program's command line: --help and --version print and end with status 0 without any
# display, an unknown option gets one line and status 2, and Qt's own options reach Qt; without
# a window to open, one line says why.
set -uo pipefail
exe=${1:?usage: vortexa_command_line_test.sh path/to/vortexa}
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}
# No display of any kind, and no platform chosen for Qt.
# exec, so that a run in the background is the program itself and the kill below reaches it
# rather than a subshell whose end would leave the program running.
nodisplay() {
    exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$work/config" "$@"
}

for option in --help -h; do
    (nodisplay timeout 20 "$exe" "$option") >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 0 ] || fail "$option ended with status $status"
    head -n 1 "$work/out" | grep -q '^Usage: vortexa ' || fail "$option printed no usage line"
    for key in 'Escape: ' 'Alt+Left, Backspace: ' 'Alt+Right: ' 'Home: ' 'F1: ' 'Left button, drag: ' \
        'Ctrl+S: ' 'Ctrl+O: ' 'Dropping a PNG file: '; do
        grep -qF "  $key" "$work/out" || fail "$option does not list '$key'"
    done
    [ -s "$work/err" ] && fail "$option wrote to standard error: $(head -n 3 "$work/err")"
    grep -q "$exe" "$work/out" && fail "$option printed the start-up path line"
done

(nodisplay timeout 20 "$exe" --version) >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "--version ended with status $status"
grep -qx 'vortexa [0-9][0-9.]*' "$work/out" || fail "--version printed: $(cat "$work/out")"
[ "$(wc -l <"$work/out")" -eq 1 ] || fail "--version printed more than one line"

for bad in --bogus -x --help=1 -platform; do
    (nodisplay timeout 20 "$exe" "$bad") >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 2 ] || fail "$bad ended with status $status"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$bad wrote $(wc -l <"$work/err") lines: $(cat "$work/err")"
    grep -qF -- "'$bad'" "$work/err" || fail "$bad: the line does not name it: $(cat "$work/err")"
    [ -s "$work/out" ] && fail "$bad wrote to standard output"
done

# No window can open: one line that says why (Qt's reason) and what was asked for, status 1.
# A display number that no server has here, and a platform Qt does not have.
absent=1987
while [ -e "/tmp/.X11-unix/X$absent" ]; do absent=$((absent + 1)); done
for case in "|DISPLAY=''" "-display :$absent|could not connect to display :$absent|-display ':$absent'" \
    "-platform nonexistent|\"nonexistent\"|-platform 'nonexistent'"; do
    IFS='|' read -r args says1 says2 <<<"$case"
    # shellcheck disable=SC2086 # the options are words
    (nodisplay timeout 20 "$exe" $args) >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 1 ] || fail "no window ($args) ended with status $status"
    [ "$(wc -l <"$work/err")" -eq 1 ] ||
        fail "no window ($args) wrote $(wc -l <"$work/err") lines: $(cat "$work/err")"
    grep -q '^vortexa: cannot open a window: ' "$work/err" || fail "no window ($args): $(cat "$work/err")"
    for says in "$says1" "$says2"; do
        [ -z "$says" ] || grep -qF -- "$says" "$work/err" ||
            fail "no window ($args): the line does not say $says: $(cat "$work/err")"
    done
done

# One file at most: a second is refused before any display is needed.
(nodisplay timeout 20 "$exe" one.png two.png) >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 2 ] || fail "two files ended with status $status"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "two files wrote $(wc -l <"$work/err") lines: $(cat "$work/err")"
grep -qF "'one.png' and 'two.png'" "$work/err" || fail "two files: $(cat "$work/err")"

# Qt's own option chooses the platform: without it and without a display the program could not
# start. It is ended once its first line is there.
mkdir -m 700 "$work/runtime"
(nodisplay XDG_RUNTIME_DIR="$work/runtime" "$exe" -platform offscreen) >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 1 300); do
    [ "$(wc -l <"$work/out")" -ge 2 ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null || fail "-platform offscreen: the program ended: $(head -n 3 "$work/err")"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
[ "$(head -n 1 "$work/out")" = "$exe" ] || fail "-platform offscreen: first line $(head -n 1 "$work/out")"
[ "$(sed -n 2p "$work/out")" = "DiveSetSourcePalette 0x0000" ] ||
    fail "-platform offscreen: second line $(sed -n 2p "$work/out")"

[ "$failed" -eq 0 ] && echo "ok   --help, --version, unknown options and Qt's -platform"
exit "$failed"
