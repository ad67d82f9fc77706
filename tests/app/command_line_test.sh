#!/usr/bin/env bash
# kivra's command line: --help and --version answer without a display and
# without contacting a running instance; an unknown option and a missing
# display each give one clear line; a plain second start says that Kivra is
# already running and brings the running one's window forward, and one facing a
# Kivra that does not answer says so instead of starting another; a file that
# does not exist gets one line on standard error and exit 1, also while Kivra
# runs.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
kivra="$1"
begin_test

make_home
logs="$XDG_STATE_HOME/Kivra/Logs"
lines() { wc -l <"$1"; }
# run <name> <arguments...>: runs kivra with no display, keeping its exit code
# in $code and its output in $work/<name>.out and .err.
run() {
  local name=$1; shift
  env -u DISPLAY timeout 20 "$kivra" "$@" >"$work/$name.out" 2>"$work/$name.err"
  code=$?
}

# Without a display and without a running Kivra.
run help --help
check "--help exits with 0 (was $code)" test "$code" -eq 0
for needed in "Usage: kivra" "orvane://" "FILE" "--version" "DISPLAY" "XDG_CONFIG_HOME" "XDG_STATE_HOME" \
  "XDG_RUNTIME_DIR" "QTWEBENGINE_DISABLE_SANDBOX"; do
  check "--help names $needed" grep -qF -- "$needed" "$work/help.out"
done
check "--help writes nothing on standard error" test ! -s "$work/help.err"
run version --version
check "--version exits with 0 (was $code)" test "$code" -eq 0
check "--version prints one line \"Kivra <version> (<build>)\" ($(cat "$work/version.out"))" \
  sh -c "[ $(lines "$work/version.out") -eq 1 ] && grep -qE '^Kivra [0-9]+(\.[0-9]+)* \(.+\)$' '$work/version.out'"
run bogus --bogus orvane://flyout
check "an unknown option exits with 2 (was $code)" test "$code" -eq 2
check "it names the option in one line and points at --help" \
  sh -c "[ \"\$(head -n1 '$work/bogus.err')\" = \"kivra: unknown option '--bogus'\" ] && [ $(lines "$work/bogus.err") -eq 2 ] && grep -q -- '--help' '$work/bogus.err'"
run missing "$work/no such file.png"
check "a file that does not exist: exit 1 (was $code)" test "$code" -eq 1
check "a file that does not exist: one line naming its plain path ($(cat "$work/missing.err"))" \
  sh -c "[ $(lines "$work/missing.err") -eq 1 ] && [ \"\$(cat '$work/missing.err')\" = 'kivra: $work/no such file.png: no such file or folder' ]"
run nodisplay
check "no display: kivra exits with 1 (was $code)" test "$code" -eq 1
check "no display: one line says so ($(cat "$work/nodisplay.err"))" \
  sh -c "[ $(lines "$work/nodisplay.err") -eq 1 ] && grep -q '^kivra: cannot open display' '$work/nodisplay.err'"
DISPLAY=:87 timeout 20 "$kivra" >"$work/baddisplay.out" 2>"$work/baddisplay.err"
code=$?
check "a display that cannot be opened: exit 1 (was $code) and one line ($(cat "$work/baddisplay.err"))" \
  sh -c "[ $code -eq 1 ] && [ $(lines "$work/baddisplay.err") -eq 1 ] && grep -qF 'kivra: cannot open display \":87\"' '$work/baddisplay.err'"
check "nothing was started: no log written" test ! -e "$logs"

# With Kivra running, on two monitors side by side (L and R, 1280 wide each).
start_xvfb 2560x800
xrandr --setmonitor L 1280/339x800/212+0+0 screen >/dev/null &&
  xrandr --setmonitor R 1280/339x800/212+1280+0 none >/dev/null ||
  { echo "FAILED: the display's two monitors could not be set"; exit 1; }
# A window manager, so that the pointer moving between the monitors does not
# take the focus from the main window (which would put it away).
start_openbox
check "kivra starts" start_app
handed() { cat "$logs"/kivra-*.log | grep -c '\[instance\] a later start handed over'; }
run help-running --help
run version-running --version
check "--help and --version still answer while Kivra runs" \
  sh -c "grep -q 'Usage: kivra' '$work/help-running.out' && grep -q '^Kivra ' '$work/version-running.out'"
sleep 0.5
check "--help and --version hand nothing to the running Kivra" test "$(handed)" -eq 0
xdotool mousemove --sync 400 400
timeout 20 "$kivra" >"$work/second.out" 2>"$work/second.err"
code=$?
check "a second start exits with 0 (was $code)" test "$code" -eq 0
check "a second start prints \"Kivra is already running\" ($(cat "$work/second.out"))" \
  sh -c "[ \"\$(cat '$work/second.out')\" = 'Kivra is already running' ] && [ ! -s '$work/second.err' ]"
# The window comes to the pointer's screen, or goes when it already shows
# there; the answer logs whether the status item is visible.
item_logged() { [ "$(count_logged 'statusItem - isVisible: true')" -ge "$1" ]; }
check "the running Kivra answers with its window" \
  wait_for 10 sh -c "grep -qsE '\[launch\] started again: (showing|hiding|moving) the main window' '$logs'/kivra-*.log"
check "and logs that its status item is visible" wait_for 10 item_logged 1
# The three answers of a later start, by where the pointer is: each is the
# answer logged and what the window then does. A window fading out after
# "hiding" is on its way away, so a start right after it shows it again.
answers() { count_logged '[launch] started again: '; }
last_answer() { cat "$logs"/kivra-*.log | grep -o 'started again: [a-z]*' | tail -n 1 | cut -d' ' -f3; }
main_window() { xdotool search --onlyvisible --name '^(Sign in to Kivra|Kivra Drops)$' 2>/dev/null | head -n 1; }
window_hidden() { [ -z "$(main_window)" ]; }
# window_on <L|R>: the main window is shown, its left edge on that monitor.
window_on() {
  local X Y WIDTH HEIGHT
  geometry_of "$(main_window)" || return 1
  if [ "$1" = L ]; then [ "$X" -lt 1280 ]; else [ "$X" -ge 1280 ]; fi
}
# reopen <x> <y> <answer>: a later start with the pointer there; the running
# Kivra answers so (and logs its status item each time).
reopen() {
  local before
  before="$(answers)"
  xdotool mousemove --sync "$1" "$2"
  timeout 20 "$kivra" >/dev/null 2>&1
  wait_for 10 sh -c "[ \$(cat '$logs'/kivra-*.log | grep -cF '[launch] started again: ') -gt $before ]" &&
    [ "$(last_answer)" = "$3" ] || { echo "answered: $(last_answer)"; return 1; }
}
# The sign-in page, which shows the window in its turn, is done first: it
# gives up on the loopback port nobody listens on.
check "the sign-in page gives up" wait_for 30 logged "[login] the sign-in page did not load"
# Without an account the start shows the sign-in screen by itself, a moment
# later, whatever the first answer did: the answers are looked at after that.
check "without an account the sign-in screen shows by itself" \
  wait_for 15 logged "[launch] no account: showing the sign-in screen"
check "and the window is shown" wait_for 10 main_window
check "with the window shown on the pointer's monitor, a later start answers \"hiding\"" reopen 400 400 hiding
check "and the window goes" wait_for 10 window_hidden
check "with no window shown, a later start answers \"showing\"" reopen 400 400 showing
check "and the window shows on the pointer's monitor" wait_for 10 window_on L
check "with the window shown on the other monitor, a later start answers \"moving\"" reopen 1900 400 moving
check "and the window comes to the pointer's monitor" wait_for 10 window_on R
check "with the window shown on the pointer's monitor, a later start answers \"hiding\"" reopen 1900 400 hiding
check "right after, while it fades out, a later start answers \"showing\"" reopen 1900 400 showing
check "and the window stays shown there" wait_for 10 window_on R
check "each answer logs the status item ($(answers) answers)" test "$(count_logged 'statusItem - isVisible: true')" -eq "$(answers)"
said="$(timeout 20 "$kivra" orvane://flyout 2>&1)"
code=$?
check "a second start with an address exits with 0 and says nothing (was $code: $said)" \
  sh -c "[ $code -eq 0 ] && [ -z '$said' ]"
check "the running Kivra takes the address" \
  wait_for 10 sh -c "grep -qs 'URL scheme command\] Open Window' '$logs'/kivra-*.log"
# A file that does not exist is told on the terminal, not in an alert of the
# running Kivra.
timeout 20 "$kivra" "$work/gone.png" >"$work/gone.out" 2>"$work/gone.err"
code=$?
check "with Kivra running, a file that does not exist: exit 1 (was $code) and one line naming its plain path ($(cat "$work/gone.err"))" \
  sh -c "[ $code -eq 1 ] && [ ! -s '$work/gone.out' ] && [ \"\$(cat '$work/gone.err')\" = 'kivra: $work/gone.png: no such file or folder' ]"
check "and no alert about it" sh -c "! grep -qsF 'Cannot find file' '$logs'/kivra-*.log"
check "each later start reached the running Kivra ($(handed))" test "$(handed)" -eq $(( $(answers) + 1 ))
# A running Kivra that does not answer (stopped here) is not joined by a second one.
kill -STOP "$app"
timeout 30 "$kivra" >"$work/busy.out" 2>"$work/busy.err"
code=$?
kill -CONT "$app"
check "a second start facing a Kivra that does not answer exits with 1 (was $code) and one line ($(cat "$work/busy.err"))" \
  sh -c "[ $code -eq 1 ] && [ $(lines "$work/busy.err") -eq 1 ] && grep -q '^kivra: Kivra is already running but did not answer' '$work/busy.err'"
check "and no second Kivra started" test "$(ls "$logs"/kivra-*.log | wc -l)" -eq 1
stop_app

if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -40
  exit 1
fi
