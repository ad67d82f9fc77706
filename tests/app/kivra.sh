# Sourced by each application test first (it brings xvfb.sh and service.sh and
# sets $root): the test's folder and its clean-up, kivra started and stopped,
# its log read, a sign-in by the browser's address, the clipboard and the
# selection overlay as X shows them. Needs $kivra, and $logs for the log.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$root/tests/app/xvfb.sh"
. "$root/tests/app/service.sh"

# The test reaches no part of the user's desktop: no X display (start_xvfb
# makes one), no session bus but one of the test's own, and no sound server
# (start_pulse makes one). The addresses named lead nowhere, so that neither
# D-Bus nor libpulse starts a server of its own (D-Bus would start one for the
# test's display when the address is not set, and leave it behind).
if [ -z "${KIVRA_TEST_OWN_DBUS_SESSION:-}" ]; then
  unset DISPLAY
  export DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/kivra-test-no-session-bus"
  export PULSE_SERVER="unix:/nonexistent/kivra-test-no-sound-server"
fi

# Re-runs the calling test (once) inside a D-Bus session of its own, whose bus
# starts no service by itself (tests/app/session-bus.conf): no keyring or other
# program of the machine takes a name the test means to own.
in_own_dbus_session() { # "$@" of the test
  [ -n "${KIVRA_TEST_OWN_DBUS_SESSION:-}" ] && return 0
  KIVRA_TEST_OWN_DBUS_SESSION=1 exec dbus-run-session --config-file="$root/tests/app/session-bus.conf" \
    -- "$0" "$@"
}

# begin_test [<variable>...]: makes the temporary folder $work and empties $app
# and the named variables, which hold the pids of the test's other processes.
# At exit, also on SIGTERM, SIGINT and SIGHUP: kivra ends, those processes end
# in the order given (continued first, should one be stopped), then what else
# this shell started in the background, then Xvfb; each is waited for (5 s at
# most, then killed) and $work goes.
begin_test() {
  work="$(mktemp -d)"
  app=""
  local name
  for name in "$@"; do printf -v "$name" '%s' ''; done
  ended_at_exit="$*"
  trap end_test EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}
end_test() {
  local code=$? name others
  [ -n "$app" ] && end_process "$app"
  for name in $ended_at_exit; do [ -n "${!name}" ] && end_process "${!name}"; done
  others="$(jobs -p)"
  [ -n "$others" ] && end_process $others
  stop_xvfb
  declare -F stop_wayland_session >/dev/null && stop_wayland_session
  check_no_name_lookups || code=1
  rm -rf "$work"
  exit "$code"
}
# check_no_name_lookups: kivra resolved no name outside the machine (the
# names it did are in $work/name-lookups, see exec_with_test_libraries).
# A test may name in $expected_lookups (one pattern of grep -E) the names it
# means Kivra to ask for, refused all the same.
expected_lookups=""
check_no_name_lookups() {
  local names
  [ -s "$work/name-lookups" ] || return 0
  names="$(sort -u "$work/name-lookups")"
  [ -n "$expected_lookups" ] && names="$(grep -vxE -- "$expected_lookups" <<<"$names")"
  [ -z "$names" ] && return 0
  echo "FAILED: kivra looked up names outside the machine: $(xargs <<<"$names")"
  return 1
}

# start_notifier: the tests' desktop notification server ($notifier) on the
# session bus, the notices it gets written to $work/notices; its pid in $server.
# It ends when its standard input, a pipe this shell holds, closes.
start_notifier() {
  exec {notifier_input}> >(exec "$notifier" --log "$work/notices" >"$work/notifier.out" 2>&1)
  server=$!
  wait_for 10 grep -qs ready "$work/notifier.out" || { echo "FAILED: the notification server did not start"; exit 1; }
}

# logged <text>: the text is in kivra's log; count_logged <text>: in how many lines.
logged() { grep -qsF -- "$1" "$logs"/kivra-*.log; }
count_logged() { cat "$logs"/kivra-*.log 2>/dev/null | grep -cF -- "$1"; }

# newest_log: the log file of the latest start (each start begins a file of
# its own, named by its start time, so the names sort oldest to newest).
newest_log() { ls -1 "$logs"/kivra-*.log 2>/dev/null | tail -n 1; }
# ready_after <file>: a start whose log file is newer than <file> is ready
# (an earlier start's "ready" in the older files does not count).
ready_after() {
  local file
  file="$(newest_log)"
  [ -n "$file" ] && [ "$file" != "$1" ] && grep -qsF "[launch] ready" "$file"
}
# exec_with_test_libraries <command...>: in a subshell (started with "&"),
# becomes the command (kivra) with the libraries the test is given preloaded,
# so that the subshell's pid is kivra's. Kivra finds $free_space_gb GB free on
# its disk (100 unless the test sets it), whatever the machine's disk holds
# (tests/support/FreeSpacePreload.cpp); each name it resolves that is not this
# machine's is refused and written to $work/name-lookups, which fails the test
# at its end (tests/support/NameLookupPreload.cpp).
free_space_gb=100
exec_with_test_libraries() {
  local preload="${LD_PRELOAD:-}" library
  for library in "${KIVRA_TEST_FREE_SPACE_LIBRARY:-}" "${KIVRA_TEST_NAME_LOOKUP_LIBRARY:-}"; do
    [ -n "$library" ] && preload="$library${preload:+:$preload}"
  done
  LD_PRELOAD="$preload" KIVRA_TEST_FREE_SPACE_GB="$free_space_gb" KIVRA_TEST_NAME_LOOKUPS="$work/name-lookups" \
    exec "$@"
}
# point_at_loopback: a test with no local service points Kivra at a loopback
# port nobody listens on (9, discard), so that it resolves no name there
# either. A settings file that names a service already, or one that is
# damaged on purpose, is left as it is.
point_at_loopback() {
  local settings="$XDG_CONFIG_HOME/Kivra/defaults.json"
  if [ ! -e "$settings" ] || node -e '
      const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
      process.exit(typeof d === "object" && d && !("baseurl" in d) ? 0 : 1);' "$settings" 2>/dev/null; then
    node "$root/scripts/point-at-service.js" "$settings" "http://127.0.0.1:9" >/dev/null
  fi
}
# start_app [arguments...]: starts kivra (its pid in $app) with the tests'
# libraries and waits until it is ready.
start_app() {
  local before
  before="$(newest_log)"
  point_at_loopback
  exec_with_test_libraries "$kivra" "$@" >>"$work/stdout" 2>>"$work/stderr" &
  app=$!
  wait_for 60 ready_after "$before"
}
# stop_app [--kill]: SIGTERM, then up to 20 s for kivra to end; its exit code
# is left in $app_code. Fails when kivra was still running after those 20 s;
# with --kill it is then killed (SIGKILL).
stop_app() {
  local running=0
  kill -TERM "$app"
  for _ in $(seq 400); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$app" 2>/dev/null && running=1
  [ "$running" -ne 0 ] && [ "${1:-}" = --kill ] && kill -9 "$app" 2>/dev/null
  wait "$app" 2>/dev/null; app_code=$?
  app=""
  return "$running"
}
# The check that kivra ended with 0 after stop_app.
check_exit_code() { check "kivra exits with 0 on SIGTERM (was $app_code)" test "$app_code" -eq 0; }

# With kivra started and no account: the sign-in page opens, a second kivra
# hands the browser's "orvane://auth" address of the user over, and it signs in.
sign_in_by_address() {
  check "the sign-in page opens" wait_for 15 logged "[login] loading the sign-in page"
  check "the sign-in address is handed over" timeout 20 "$kivra" "orvane://auth?token=$token&refresh_token=$refresh"
  check "the sign-in succeeds" wait_for 15 logged "[URL scheme command] Login success."
}

# type_into_sign_in_page <e-mail address> <password>: typed into the shown
# sign-in page as a user would (its first field is the e-mail address), then
# Return.
type_into_sign_in_page() {
  local window
  window="$(xdotool search --onlyvisible --name '^Sign in to Kivra$' 2>/dev/null | head -n 1)"
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 0.3
  xdotool key --window "$window" --clearmodifiers Tab
  xdotool type --delay 20 "$1"
  xdotool key --clearmodifiers Tab
  xdotool type --delay 20 "$2"
  xdotool key --clearmodifiers Return
}

# keep_cores: what this shell starts from now on (kivra, and what kivra starts
# in its turn) runs in $work/cores and may leave a core there when it ends on
# a signal (where the machine's core pattern makes files in the working
# folder); core_stacks <program> prints their stacks when gdb is at hand.
keep_cores() {
  mkdir -p "$work/cores" && cd "$work/cores" && ulimit -c unlimited 2>/dev/null
  return 0
}
core_stacks() {
  local core
  for core in "$work"/cores/core*; do
    [ -f "$core" ] || continue
    echo "--- the stacks of $core"
    if command -v gdb >/dev/null; then
      timeout 120 gdb -batch -ex "thread apply all bt 30" "$1" "$core" 2>&1 | grep -E '^(Thread|#)' | head -n 150
    fi
  done
}

# window_info <id>: what xwininfo says of the window. Fails at once for what is
# no window id (xwininfo given none waits for a click on some window).
window_info() {
  [[ "${1:-}" =~ ^(0x[0-9a-fA-F]+|[0-9]+)$ ]] && [ $(($1)) -ne 0 ] && timeout 10 xwininfo -id "$1" 2>/dev/null
}
viewable() { window_info "$1" | grep -q 'Map State: IsViewable'; }
# window_geometry <id>: "<x> <y> <width> <height>", empty for no window.
window_geometry() {
  window_info "$1" | awk '/Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{if (w != "") print x, y, w, h}'
}

# clipboard_is <text>: the clipboard holds that text (never empty).
clipboard_is() { [ -n "$1" ] && [ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }

# overlay_shown <n>: the selection overlay was shown at least n times in this log.
overlay_shown() { [ "$(count_logged '[screenshot] selection shown')" -ge "$1" ]; }
# drag <x1> <y1> <x2> <y2>: a drag with the left button, by way of the middle.
drag() { xdotool mousemove "$1" "$2" mousedown 1 mousemove $(( ($1 + $3) / 2 )) $(( ($2 + $4) / 2 )) mousemove "$3" "$4" mouseup 1; }
# pixel <png file> <x> <y>: "r g b".
pixel() { ffmpeg -v error -i "$1" -vf "crop=1:1:$2:$3" -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | xargs; }

# With the home, Xvfb and the log folder ($logs) made: the local service runs
# and a new user of it is ready to sign in (new_user's arguments pass on).
start_with_new_user() {
  make_home
  start_xvfb
  logs="$XDG_STATE_HOME/Kivra/Logs"
  start_local_service
  new_user "$@"
}

# start_openbox: the window manager openbox on the display, its pid in $wm
# (name wm to begin_test to have it ended); waits until it manages windows.
start_openbox() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm=$!
  wait_for 10 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK _NET_CLIENT_LIST | grep -q '_NET_CLIENT_LIST(WINDOW)'"
}

# shot <name>: a picture of the whole screen as $work/<name>.png, kept as
# $KIVRA_TEST_SHOTS/<name>.png too when that folder is named.
shot() {
  import -window root "$work/$1.png" 2>/dev/null || return 0
  [ -n "${KIVRA_TEST_SHOTS:-}" ] && mkdir -p "$KIVRA_TEST_SHOTS" && cp "$work/$1.png" "$KIVRA_TEST_SHOTS/"
  return 0
}
# click_ok <alert>: a click on its OK button, at its bottom right.
click_ok() {
  local X Y WIDTH HEIGHT
  geometry_of "$1" || return 1
  xdotool mousemove $((X + WIDTH - 50)) $((Y + HEIGHT - 24)) click 1
}

# kivra_without_module <built kivra> <module name>: a copy of the built kivra
# in $work/bin ($bin) with the modules built beside it, but for the named one,
# for the roads of a module that is missing, damaged or back; $kivra names the
# copy and $module the named module as it was built.
kivra_without_module() {
  local built="$1" name="$2" other
  bin="$work/bin"
  mkdir -p "$bin"
  cp "$built" "$bin/kivra"
  for other in kivra_signin kivra_media kivra_videoeditor; do
    [ "$other" = "$name" ] || cp "$(dirname "$built")/$other.so" "$bin/"
  done
  module="$(dirname "$built")/$name.so"
  kivra="$bin/kivra"
}

# The main window ("Kivra Drops") and the status item ("Kivra") on the display.
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
drops_window() { window_named '^Kivra Drops$'; }
shown() { [ -n "$(drops_window)" ]; }
hidden() { [ -z "$(drops_window)" ]; }
status_item() { window_named '^Kivra$'; }
status_item_present() { [ -n "$(status_item)" ]; }
# show_drops_window: the main window on the screen, shown by clicks on the
# status item until it stays (a window just shown can hide again when the
# sign-in page closes and takes the focus away).
show_drops_window() {
  for _ in 1 2 3; do
    wait_for 5 shown && return 0
    wait_for 30 status_item_present && click_status_item
    wait_for 10 shown && return 0
  done
  return 1
}
# click_tile <index>: a click on the main window's tile of that index (Record,
# Screenshot, ...): tiles of 68 points, 8 apart, centred in its title bar.
click_tile() {
  local X Y WIDTH HEIGHT
  geometry_of "$(drops_window)" || return 1
  xdotool mousemove $((X + 14 + 34 + 76 * $1)) $((Y + 82)) click 1
}
# geometry_of <window id>: sets X, Y, WIDTH and HEIGHT (the caller's, when it
# made them local); fails, setting nothing, when there is no such window (one
# that hid between a search and this).
geometry_of() {
  local found
  [ -n "$1" ] || return 1
  found="$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=')" || return 1
  [ "$(grep -c . <<<"$found")" -eq 4 ] || return 1
  eval "$found"
}
# A click on the status item's icon: the item's right end (while a recording
# runs, its indicator sits left of the icon, and its button finishes it).
click_status_item() {
  local X Y WIDTH HEIGHT
  geometry_of "$(status_item)" || return 1
  xdotool mousemove $(( X + WIDTH - 13 )) $(( Y + HEIGHT / 2 )) click 1
}

# Kivra's alerts on screen: dialogs of Kivra's titled as the application.
alert_windows() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Kivra$' 2>/dev/null); do
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG && echo "$id"
  done
}
alert_shown() { [ -n "$(alert_windows)" ]; }
no_alert() { [ -z "$(alert_windows)" ]; }
