#!/usr/bin/env bash
# The rows of the drops list under Xvfb against the local service, as a user
# meets them: three whole-screen captures within a minute show three different
# names (cut in the middle, so the time at their end shows) and their pictures
# within 2 s of their links; pointing at one row and then at the next shows the
# buttons of one row only, and never over the kind and view lines.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
begin_test server service

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_notifier
start_local_service
set_default uploadFullResolutionImages true
set_default kivraPreviewTime 2
new_user

check "kivra starts" start_app
sign_in_by_address
check "the drops list is shown" wait_for 15 logged "[main window] the drops list is shown"
sleep 1
shown || click_status_item
check "the drops list shows" wait_for 10 shown
eval "$(xdotool getwindowgeometry --shell "$(drops_window)" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
wx=$X; wy=$Y
# Rows of 94 points under the 131 of the title bar, newest first.
row_y() { echo $(( wy + 131 + 94 * $1 )); }
# crop_sum <png> <x> <y> <w> <h>: a digest of that part of the picture.
crop_sum() { convert "$1" -crop "$4x$5+$2+$3" +repage rgb:- | md5sum | cut -d' ' -f1; }
# The captures are of the black desktop (the window lies off its middle): a
# row shows its capture's picture when the middle of its square is black, not
# the list's light background of an empty square.
pictured() { # <png> <row>
  local p; p="$(pixel "$1" $(( wx + 10 + 38 )) $(( $(row_y "$2") + 9 + 38 )))"
  set -- $p
  [ $(( $1 + $2 + $3 )) -lt 60 ]
}
top_pictured() { shot top && pictured "$work/top.png" 0; }

# Three captures a few seconds apart; each row's picture within 2 s of its link.
for n in 1 2 3; do
  xdotool key --clearmodifiers super+shift+7
  check "capture $n: a new drop" wait_for 20 has_drops $n
  link="$(drops | tail -n 1 | cut -d' ' -f2)"
  check "capture $n: its link is on the clipboard" wait_for 15 clipboard_is "$link"
  shown || click_status_item
  check "capture $n: its picture shows within 2 s of the link" wait_for 2 top_pictured
  sleep 2
done
shot rows
for n in 0 1 2; do
  check "row $n shows the capture's picture ($(pixel "$work/rows.png" $(( wx + 48 )) $(( $(row_y $n) + 47 ))))" \
    pictured "$work/rows.png" $n
done
names=""
for n in 0 1 2; do
  names="$names $(crop_sum "$work/rows.png" $(( wx + 97 )) $(( $(row_y $n) + 10 )) 200 24)"
done
check "three different names show ($names)" test "$(echo $names | tr ' ' '\n' | sort -u | wc -l)" -eq 3

# Pointing at the first row, then the second: the second's buttons only.
plain_first="$(crop_sum "$work/rows.png" $(( wx + 75 )) $(( $(row_y 0) + 40 )) 225 54)"
xdotool mousemove $(( wx + 200 )) $(( $(row_y 0) + 47 ))
first_buttons() { shot hover1 && [ "$(crop_sum "$work/hover1.png" $(( wx + 75 )) $(( $(row_y 0) + 40 )) 225 54)" != "$plain_first" ]; }
check "pointing at a row shows its buttons" wait_for 5 first_buttons
xdotool mousemove $(( wx + 200 )) $(( $(row_y 1) + 47 ))
sleep 1
shot hover2
check "pointing at the next row takes the first row's buttons away" \
  test "$(crop_sum "$work/hover2.png" $(( wx + 75 )) $(( $(row_y 0) + 40 )) 225 54)" = "$plain_first"

stop_app
check_exit_code
[ -n "${KIVRA_TEST_SHOTS:-}" ] && cp "$work"/*.png "$KIVRA_TEST_SHOTS"/ 2>/dev/null
if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
