#!/usr/bin/env bash
# Every road that stops a recording, under Xvfb with openbox, a sound server of
# our own and the local service, for a whole-screen recording (the instant
# shortcut) and for an area (the record key opens the area, again starts it):
#   panel     - the floating panel's Stop, clicked the moment the pointer
#               reaches the collapsed bar (the bar widens under it)
#   indicator - the status item's indicator button
#   timer     - a click on the status item's elapsed time opens the main
#               window, whose drops list's Stop is then clicked
#   drops     - a click on the status item's icon, then the drops list's Stop
#   shortcut  - the record key
# Each ends the recording on that first action: no pause, no question about a
# restart, and the uploaded movie lasts as long as the wall clock ran from its
# first frame to the action (within one second). Area recordings show the
# floating panel too, outside the recorded area.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/pulse.sh"
. "$(dirname "$0")/recording.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
begin_test other server service pulse_pid wm

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
check "openbox starts" start_openbox
start_notifier
start_pulse
start_local_service
new_user
set_default showCountDownInHDRecordings false
set_default recordScreenInHD true
set_default recordWithSound false

# Something to record inside the default area (two thirds of the screen, centred).
xmessage -geometry 300x120+490+340 "something to record" &
other=$!

panel_shown() { [ -n "$(panel_window)" ]; }
now() { date +%s.%N; }
logged_more() { [ "$(count_logged "$1")" -gt "$2" ]; } # <text> <count before>

# The status item's parts while recording: its elapsed time, then the
# indicator's 16 x 16 button (x 42 to 58), then the icon.
status_x() { local X Y WIDTH HEIGHT; geometry_of "$(status_item)" && echo "$X $((Y + HEIGHT / 2))"; }

# stop_by <road>: the road's action; sets $stopped_at to the time of the action
# that should stop the recording.
stop_by() {
  local x y w h shown_before
  case "$1" in
    panel)
      read -r x y w h < <(panel_button) || return 1
      xdotool mousemove 5 790
      sleep 0.3
      stopped_at="$(now)"
      # Into the bar and a click on the right part of Stop at once.
      xdotool mousemove $((x + w * 3 / 4)) $((y + h / 2)) click 1
      ;;
    indicator)
      # On the way, the bar as it opens under the pointer and once open.
      read -r x y w h < <(panel_button) || return 1
      xdotool mousemove $((x + w / 2)) $((y + h / 2))
      shot "stop-$case-panel-expanding"
      sleep 1
      shot "stop-$case-panel-expanded"
      xdotool mousemove 5 790
      read -r x y < <(status_x)
      stopped_at="$(now)"
      # Near the button's edges, beside the dot it draws: the whole 16 x 16 button stops.
      if [ "$kind" = full ]; then x=$((x + 45)); else x=$((x + 55)); fi
      xdotool mousemove "$x" "$y" click 1
      ;;
    timer | drops)
      shown_before="$(count_logged '[drops list] recording shown: ')"
      read -r x y < <(status_x)
      if [ "$1" = timer ]; then xdotool mousemove $((x + 15)) "$y" click 1; else click_status_item; fi
      check "$what: the main window opens" wait_for 15 shown
      check "$what: its drops list shows the recording" wait_for 15 logged_more '[drops list] recording shown: ' "$shown_before"
      sleep 0.5
      shot "stop-$case-main-window"
      stopped_at="$(now)"
      click_drops_view "Stop button"
      ;;
    shortcut)
      stopped_at="$(now)"
      xdotool key --clearmodifiers super+shift+6
      ;;
  esac
}

check "kivra starts" start_app
sign_in_by_address
check "the shortcuts are bound" wait_for 30 logged "[shortcuts] registering the global shortcuts"
sleep 1.5

n=0
# Whole screen first: after an area, the instant shortcut records that area again.
for kind in full area; do
  for road in panel indicator timer drops shortcut; do
    n=$((n + 1))
    case="$kind-$road"
    what="$kind screen, stopped by the $road"
    [ "$kind" = area ] && what="area, stopped by the $road"
    hidden || xdotool key --clearmodifiers ctrl+alt+c
    wait_for 10 hidden
    pauses="$(count_logged '[recorder] Recording paused')"
    questions="$(count_logged '[alert] shown: Recording in progress')"
    collapsed="$(count_logged '[recording panel] collapsed: main button at')"
    areas="$(count_logged '[recorder] area window shown')"
    if [ "$kind" = full ]; then
      xdotool key --clearmodifiers super+shift+i
    else
      xdotool key --clearmodifiers super+shift+6
      check "$what: the area opens" wait_for 15 logged_more '[recorder] area window shown' "$areas"
      sleep 0.5
      xdotool key --clearmodifiers super+shift+6
    fi
    check "$what: the recording starts" wait_for 40 recordings_started "$n"
    check "$what: the floating panel is on the screen" wait_for 15 panel_shown
    check "$what: the panel collapses" wait_for 15 logged_more '[recording panel] collapsed: main button at' "$collapsed"
    if [ "$kind" = area ] && [ "$road" = panel ]; then
      read -r px py pw ph < <(geometry_of "$(panel_window)" && echo "$X $Y $WIDTH $HEIGHT")
      # The default area: (213, 133) to (1066, 666), its frame a few pixels around it.
      check "$what: the panel lies outside the area ($px $py ${pw}x$ph)" \
        sh -c "[ $((py)) -ge 672 ] || [ $((py + ph)) -le 127 ] || [ $((px + pw)) -le 207 ] || [ $px -ge 1072 ]"
    fi
    sleep 2
    shot "stop-$case-recording"
    stop_by "$road"
    check "$what: the first action finishes the recording" wait_for 15 recordings_finished "$n"
    check "$what: it never paused" test "$(count_logged '[recorder] Recording paused')" -eq "$pauses"
    check "$what: no question about a restart" \
      test "$(count_logged '[alert] shown: Recording in progress')" -eq "$questions"
    check "$what: the panel goes with the recording" wait_for 15 sh -c '! xdotool search --onlyvisible --name "^Kivra Recording Controls\$" >/dev/null'
    start="$(log_time '[recorder] first video buffer' "$n")"
    expect_recording "$n" vi "$what" "$work/$case.mp4"
    duration="$(media_duration "$work/$case.mp4")"
    ran="$(awk -v a="$stopped_at" -v b="$start" 'BEGIN { printf "%.3f", a - b }')"
    check "$what: lasts as long as the clock ran (${duration:-none} s, $ran s)" within "${duration:-0}" "$ran" 1.0
  done
done

kill "$other" 2>/dev/null
check "kivra stops" stop_app

if [ "$failures" -ne 0 ]; then
  echo "--- drops"; drops --action
  echo "--- stderr"; tail -20 "$work/stderr"
  echo "--- logs"; cat "$logs"/kivra-*.log | grep -i "record\|\[re\]\|drops list\|main window\|statusitem\|alert\|panel" | tail -150
  exit 1
fi
