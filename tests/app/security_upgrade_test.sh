#!/usr/bin/env bash
# A free user's road from a drop's row to the upgrade prompt, under Xvfb with
# the local service: pointing at the row shows its buttons, a look at the
# row's long name until its tooltip shows and a click on the lock button
# ("Security Settings") right after open the security sheet over the drops
# window (the tooltip lies clear of the row's buttons), the
# sheet's blue "Upgrade" button opens the prompt, and the prompt is the top
# window, over the sheet and the drops window (by X's stacking order and by
# the pixels: the sheet's button no longer shows), titled for the security
# settings, its title and every line of its sentence drawn whole.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$root/tests/app/status_menu.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test service

start_with_new_user
check "kivra starts" start_app
sign_in_by_address

# A name long enough for its tooltip to reach past the lock button.
file="$work/minutes of the planning meeting, week 51.txt"
printf 'minutes of the meeting\n' >"$file"
check "the file is handed over" timeout 20 "$kivra" "$file"
check "its drop is made" wait_for 30 has_drops 1
check "the drops window shows" show_drops_window

shot() { import -window root "$work/$1.png" && screenshot "security_upgrade_$1"; }
# dark_at <png> <x> <y>: ink (an icon's or a text's) within 8 pixels of there.
dark_at() {
  local least
  least="$(convert "$1" -crop "17x17+$(($2 - 8))+$(($3 - 8))" +repage -colorspace gray -format '%[fx:int(255*minima)]' info: 2>/dev/null)"
  [ -n "$least" ] && [ "$least" -lt 100 ]
}
# The sheet's primary blue: "<width> <height> <centre x> <centre y>" of its
# largest patch within <x> <y> <w> <h> of <png>, on the screen.
blue_patch() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -fuzz 12% -fill black +opaque '#3273CE' -fill white -opaque '#3273CE' \
    -define connected-components:verbose=true -connected-components 8 null: 2>/dev/null |
    awk -v x="$2" -v y="$3" '$NF == "srgb(255,255,255)" && $4 > best {
        best = $4; split($2, g, /[x+]/); w = g[1]; h = g[2]; cx = x + g[3] + w / 2; cy = y + g[4] + h / 2 }
      END { if (best) printf "%d %d %d %d\n", w, h, cx, cy }'
}
# top_windows: the names of the display's windows, the top one first (no
# window manager runs: Kivra's windows are the root's children).
top_windows() { xwininfo -root -children | sed -n 's/^ *0x[0-9a-f]* "\(.*\)": (.*/\1/p'; }
# above <upper> <lower>: the window named <upper> is stacked over <lower>.
above() { top_windows | awk -v a="$1" -v b="$2" '$0 == a && !seen { up = 1 } $0 == b { seen = 1 } END { exit !up }'; }

# The row's buttons show while the pointer is on it; the lock is the fifth of
# the five, centred in the row under its name.
rows_x=0; rows_y=0
read_window() { geometry_of "$(drops_window)" && rows_x=$X && rows_y=$Y && rows_width=$WIDTH; }
check "the drops window's place is known" read_window
row_width=$((rows_width - 8))
lock_x=$((rows_x + 4 + 75 + (row_width - 175) / 2 - 104 + 4 * 42 + 20))
lock_y=$((rows_y + 131 + 62))
xdotool mousemove $((rows_x + 200)) $((rows_y + 131 + 47))
buttons_shown() { shot row && dark_at "$work/row.png" "$lock_x" "$lock_y"; }
check "pointing at the row shows its buttons" wait_for 10 buttons_shown
# The pointer rests on the lower part of the row's name until its tooltip
# shows (a small window of its own, not managed, near the name), then goes
# down to the lock and clicks at once.
name_x=$((rows_x + 4 + 100))
name_y=$((rows_y + 131 + 30))
xdotool mousemove "$name_x" "$name_y"
tooltip_window() {
  local id info
  for id in $(xwininfo -root -children | awk '/^ +0x/ { print $1 }'); do
    info="$(xwininfo -id "$id" 2>/dev/null)" || continue
    grep -q 'IsViewable' <<<"$info" && grep -q 'Override Redirect State: yes' <<<"$info" || continue
    awk -v y0="$name_y" '/Absolute upper-left Y/ { y = $NF } /Height:/ { h = $NF }
      END { exit !(h > 0 && h <= 40 && y >= y0 - 80 && y <= y0 + 60) }' <<<"$info" && return 0
  done
  return 1
}
check "the row's name shows its tooltip" wait_for 10 tooltip_window
shot name_tooltip
xdotool mousemove "$lock_x" "$lock_y" click 1
sheet_shown() { [ -n "$(window_id '^Security Settings$')" ]; }
check "the lock button, clicked as the name's tooltip shows, opens the security sheet" wait_for 20 sheet_shown

# The sheet of a free user offers the upgrade under the expiry choice.
sheet_upgrade=""
find_upgrade_button() {
  local X Y WIDTH HEIGHT found
  geometry_of "$(window_id '^Security Settings$')" || return 1
  shot sheet
  found="$(blue_patch "$work/sheet.png" "$X" "$Y" "$WIDTH" "$HEIGHT")"
  [ -n "$found" ] && [ "${found%% *}" -ge 100 ] || return 1
  sheet_upgrade="$found"
}
check "the sheet shows its blue \"Upgrade\" button" wait_for 10 find_upgrade_button
read -r button_w button_h button_x button_y <<<"${sheet_upgrade:-0 0 0 0}"
xdotool mousemove "$button_x" "$button_y" sleep 0.3 click 1
check "\"Upgrade\" opens the upgrade prompt" wait_for 10 sh -c "xdotool search --onlyvisible --name '^Upgrade$' >/dev/null 2>&1"
check "the prompt is titled for the security settings" \
  wait_for 10 sh -c "grep -F '[upgrade] the prompt shows:' '$logs'/kivra-*.log | tail -n1 | grep -qF ': Security Settings'"
sleep 1
shot prompt
check "the prompt is stacked over the sheet ($(top_windows | head -n3 | tr '\n' '|'))" above Upgrade "Security Settings"
check "the prompt is stacked over the drops window" above Upgrade "Kivra Drops"
# The sheet's button lay where the prompt now shows: none of its blue is left.
gone="$(blue_patch "$work/prompt.png" $((button_x - button_w / 2)) $((button_y - button_h / 2)) "$button_w" "$button_h")"
hidden_button() { [ -z "$gone" ] || [ "${gone%% *}" -lt 10 ]; }
check "the prompt hides the sheet's button (blue left: ${gone:-none})" hidden_button

# The prompt's ink by rows (its close button's column left out): the title,
# the lock, then the sentence's lines, each a run of inked rows. A line cut at
# the top or bottom of its label is shorter than the others.
ink_runs() {
  local X Y WIDTH HEIGHT
  geometry_of "$(window_id '^Upgrade$')" || return 1
  convert "$work/prompt.png" -crop "$((WIDTH - 80))x$((HEIGHT - 8))+$((X + 40))+$((Y + 4))" +repage \
    -colorspace gray -threshold 40% -negate -filter box -resize "1x$((HEIGHT - 8))!" -depth 8 gray:- |
    od -An -v -tu1 | tr -s ' ' '\n' | grep . |
    awk '{ if ($1 > 0) { n++ } else if (n) { print n; n = 0 } } END { if (n) print n }'
}
runs="$(ink_runs | tr '\n' ' ')"
read -r -a heights <<<"$runs"
lines_whole() {
  local title="${heights[0]:-0}" lock=1 i tallest=0 shortest=999 count=0
  # The lock is the tallest run after the title; the sentence's lines follow it.
  for ((i = 2; i < ${#heights[@]}; i++)); do [ "${heights[i]}" -gt "${heights[lock]}" ] && lock=$i; done
  for ((i = lock + 1; i < ${#heights[@]}; i++)); do
    count=$((count + 1))
    [ "${heights[i]}" -gt "$tallest" ] && tallest=${heights[i]}
    [ "${heights[i]}" -lt "$shortest" ] && shortest=${heights[i]}
  done
  [ "$count" -ge 2 ] && [ $((shortest * 4)) -ge $((tallest * 3)) ] && [ "$title" -ge "$tallest" ]
}
check "the title and each line of the sentence show whole (ink rows: $runs)" lines_whole

check "kivra ends on SIGTERM with the prompt open" stop_app --kill
check_exit_code
if [ "$failures" -ne 0 ]; then
  echo "--- windows"; top_windows
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
echo "security sheet to upgrade prompt: all checks passed"
