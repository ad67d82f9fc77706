#!/usr/bin/env bash
# The application's styled buttons as a user meets them, under Xvfb against the
# local service: the main window shows the drops; a refused paste opens the
# "not valid" prompt, whose OK is drawn in the primary style (white title on
# the primary blue, readable also while the pointer is over it), and a click
# on it with the mouse answers the prompt. Screenshots go to
# $KIVRA_TEST_SCREENSHOTS when it is set.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/status_menu.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test service

start_with_new_user
for _ in 1 2; do
  node -e '
    fetch(process.argv[1] + "/__test/items", {method: "POST", headers: {"content-type": "application/json"},
      body: JSON.stringify({user_id: Number(process.argv[2])})}).then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1));' \
    "$api" "$uid" || { echo "FAILED: no drops on the local service"; exit 1; }
done

# box_of <png> <#RRGGBB>: "<left> <top> <right> <bottom> <count>" of the
# pixels of exactly that colour (nothing when there is none).
box_of() {
  convert "$1" -depth 8 txt:- 2>/dev/null | awk -v colour="$2" '
    index($0, " " colour " ") {
      split($1, at, /[,:]/); x = at[1] + 0; y = at[2] + 0
      if (n == 0 || x < l) l = x; if (n == 0 || x > r) r = x
      if (n == 0 || y < t) t = y; if (n == 0 || y > b) b = y
      n++
    }
    END { if (n > 0) print l, t, r, b, n }'
}
# count_in <png> <#RRGGBB> <left> <top> <right> <bottom>: pixels of that colour in the box.
count_in() {
  convert "$1" -depth 8 -crop "$(($5 - $3 + 1))x$(($6 - $4 + 1))+$3+$4" +repage txt:- 2>/dev/null |
    grep -c " $2 "
}
# near_white_in <png> <left> <top> <right> <bottom>: pixels in the box whose
# channels are all 240 or more (a white title, also under the hover fade).
near_white_in() {
  convert "$1" -depth 8 -crop "$(($4 - $2 + 1))x$(($5 - $3 + 1))+$2+$3" +repage txt:- 2>/dev/null |
    awk -F'[()]' 'NR > 1 { split($2, c, ","); if (c[1] >= 240 && c[2] >= 240 && c[3] >= 240) n++ } END { print n + 0 }'
}

check "kivra starts" start_app
sign_in_by_address
check "the drops list is shown" wait_for 15 logged "[main window] the drops list is shown"
sleep 1
shown || click_status_item
check "the main window shows" wait_for 15 shown
screenshot button_styles_main_window

paste_nothing() { timeout 20 "$kivra" 'orvane://uploadFromPasteboard' >/dev/null 2>&1; }
check "a paste of nothing is handed over" paste_nothing
check "the refusal is logged" wait_for 10 logged "The data you are trying to paste is not valid"
check "the prompt opens" wait_for 10 alert_shown
prompt="$(alert_windows | head -n1)"
sleep 0.5
screenshot button_styles_prompt

# The OK button: the primary fill, with its white title inside it.
import -window "$prompt" "$work/prompt.png" 2>/dev/null
read -r left top right bottom fill <<<"$(box_of "$work/prompt.png" '#3273CE')"
check "the prompt's OK has the primary fill (${fill:-0} pixels)" test "${fill:-0}" -gt 400
check "its title is white on it" test "$(count_in "$work/prompt.png" '#FFFFFF' "$left" "$top" "$right" "$bottom")" -gt 10

X=0 Y=0 WIDTH=0 HEIGHT=0
geometry_of "$prompt"
cx=$((X + (left + right) / 2)) cy=$((Y + (top + bottom) / 2))
xdotool mousemove "$cx" "$cy"
# Hovered, the button fades: its fill is no longer the plain primary blue.
faded() {
  import -window "$prompt" "$work/hover.png" 2>/dev/null
  [ "$(count_in "$work/hover.png" '#3273CE' "$left" "$top" "$right" "$bottom")" -lt 20 ]
}
check "the pointer over OK fades it" wait_for 5 faded
screenshot button_styles_prompt_hovered
hovered_title="$(near_white_in "$work/hover.png" "$left" "$top" "$right" "$bottom")"
check "its title stays readable while hovered ($hovered_title white pixels)" test "$hovered_title" -gt 10

xdotool click 1
check "a click on OK answers the prompt" wait_for 5 no_alert
screenshot button_styles_answered
check "kivra still runs" kill -0 "$app"

stop_app
check_exit_code

if [ "$failures" -ne 0 ]; then
  echo "--- windows"; xwininfo -root -tree | grep -i kivra
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
echo "button styles end to end: all checks passed"
