#!/usr/bin/env bash
# The roads into a recording's editor window under Xvfb, with a sound server of
# our own and the local service: a screen recording is made with the record
# key and uploaded; a click on its notice opens its editor window on the trim
# editor; closed, the same window opens again from "Annotate" on the drop's row
# in the drops list. Screenshots go to $KIVRA_TEST_SHOTS when set.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/pulse.sh"
. "$(dirname "$0")/recording.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
begin_test other server service pulse_pid

[ -n "${KIVRA_TEST_SHOTS:-}" ] && mkdir -p "$KIVRA_TEST_SHOTS"
make_home
start_xvfb 1920x1080
logs="$XDG_STATE_HOME/Kivra/Logs"
start_notifier
start_pulse
start_local_service
new_user
set_default showCountDownInHDRecordings false
set_default recordScreenInHD true
set_default closeWindowOnAnnotationSave false

gone() { ! viewable "$1"; }
editor_window() { grep -h "\[annotate\] editor window shown for" "$logs"/kivra-*.log | tail -n 1 | grep -o '0x[0-9a-f]*' | tail -n 1; }
editors_shown() { [ "$(count_logged '[annotate] editor window shown for')" -ge "$1" ]; }
trim_editors() { [ "$(count_logged 'shows in the trim editor')" -ge "$1" ]; }
# The id of the last notice saying the upload's link is ready.
ready_notice() {
  node -e '
    const lines = require("fs").readFileSync(process.argv[1], "utf8").split("\n").filter(Boolean).map(JSON.parse);
    const ready = lines.filter(n => n.summary === "A link to your file is ready to share!");
    if (ready.length) console.log(ready[ready.length - 1].id);' "$work/notices"
}
has_ready_notice() { [ -n "$(ready_notice 2>/dev/null)" ]; }

# Something on the screen to record.
xmessage -geometry 300x120+810+480 "something to record" &
other=$!

check "kivra starts" start_app
sign_in_by_address
check "the shortcuts are bound" wait_for 30 logged "[shortcuts] registering the global shortcuts"
sleep 1.5
hidden || xdotool key --clearmodifiers ctrl+alt+c
wait_for 10 hidden

# A recording of the default area: the key opens it, starts it, finishes it.
xdotool key --clearmodifiers super+shift+6
check "the record key opens the area" wait_for 15 area_shown 1
sleep 0.5
xdotool key --clearmodifiers super+shift+6
check "the recording starts" wait_for 40 recordings_started 1
sleep 3
xdotool key --clearmodifiers super+shift+6
check "the key finishes the recording" wait_for 15 recordings_finished 1
check "the recording is a drop of the service" wait_for 120 has_drops 1
check "its notice comes up" wait_for 30 has_ready_notice
name="$(grep -h '\[annotate\] editor window shown for' "$logs"/kivra-*.log | wc -l)"
check "no editor window opened by itself" test "$name" -eq 0

# A click on the notice: the recording's editor window on the trim editor.
echo "invoke $(ready_notice)" >&"$notifier_input"
check "the notice click opens the editor window" wait_for 30 editors_shown 1
check "the window shows the trim editor" wait_for 20 trim_editors 1
sleep 2
window="$(editor_window)"
check "the window is on the screen (${window:-none})" wait_for 10 viewable "${window:-none}"
shot notice-click-editor
check "no picture error is shown" sh -c "! grep -qs 'Annotation Error' '$work/notices'"
read -r wx wy ww wh <<<"$(window_geometry "$window")"
# A click on the bottom bar's empty left end gives the window the keys.
xdotool mousemove $((wx + 40)) $((wy + wh - 15)) click 1
sleep 0.5
xdotool key --clearmodifiers ctrl+w
check "Ctrl+W closes the window" wait_for 15 gone "$window"

# "Annotate" on the drop's row of the drops list: the same window again.
xdotool key --clearmodifiers ctrl+alt+c
check "the drops list shows" wait_for 15 shown
eval "$(xdotool getwindowgeometry --shell "$(drops_window)" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
wx=$X wy=$Y
# The newest row under the title bar; pointing at it shows its buttons, the
# pencil (Annotate) second from the left.
xdotool mousemove $((wx + 200)) $((wy + 131 + 47))
sleep 1
shot row-buttons
xdotool mousemove $((wx + 144)) $((wy + 131 + 62)) click 1
check "Annotate on the row opens the editor window" wait_for 30 editors_shown 2
check "the window shows the trim editor again" wait_for 20 trim_editors 2
sleep 2
window="$(editor_window)"
check "that window is on the screen (${window:-none})" wait_for 10 viewable "${window:-none}"
shot row-annotate-editor
check "the main window stepped aside" hidden

kill "$other" 2>/dev/null
if [ "$failures" -ne 0 ]; then
  echo "--- drops"; drops --action; echo "--- notices"; cat "$work/notices"
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -80
  exit 1
fi
