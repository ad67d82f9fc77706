#!/usr/bin/env bash
# The editor's menus with a drawing selected, under Xvfb and openbox with the
# local service: on a fresh capture, an arrow drawn (and so selected) and
# copied with Ctrl+C puts drawings on the clipboard; then Item › Copy Link and,
# on the next capture, More › Copy Link each store the annotated drop and put
# its share link on the clipboard, not the drawings. Neither menu offers
# "Copy Direct Link" while the direct-link flag is off. Once the editor of the
# first capture is open, the Emoji button's palette comes up; closing the
# editor takes the palette with it. The export icon's tooltip shows whole with
# the window at the screen's right edge.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/status_menu.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test service wm

make_home
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_local_service
# The editor stays open after the link is copied, for the palette's road.
set_default closeWindowOnAnnotationSave false
new_user
check "openbox runs" start_openbox

editor_shown() { [ "$(count_logged '[annotate] editor window shown for')" -ge "$1" ]; }
menus_shown() { count_logged "[annotate] menu $1 shown"; }
menu_shown_since() { [ "$(menus_shown "$1")" -gt "$2" ]; }
# place <log text before the places> <title> [<window>]: "x y" of the entry's
# centre on the screen (the line gives places in the window, when one is named).
place() {
  local x=0 y=0 w h
  [ -n "${3:-}" ] && { read -r x y w h <<<"$(window_geometry "$3")"; [ -n "$x" ] || return 1; }
  entry_centre "$1" "$2" "$x" "$y"
}
has_graphics_on_clipboard() {
  timeout 5 xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q 'application/x-kivra-annotation-graphics'
}
palette() { xdotool search --onlyvisible --name '^Emoji$' 2>/dev/null | head -n 1; }
palette_shown() { [ -n "$(palette)" ]; }
palette_gone() { [ -z "$(palette)" ]; }

# round <n-th editor> <menu> <n-th drop>
round() {
  local shown="$1" menu="$2" count="$3" window wx wy ww wh cx cy before at entries
  xdotool key --clearmodifiers super+shift+a
  check "the annotate shortcut opens the overlay ($menu)" wait_for 10 overlay_shown "$shown"
  sleep 0.4
  drag 200 160 680 520
  check "the editor opens on the capture ($menu)" wait_for 20 editor_shown "$shown"
  sleep 1
  window="$(cat "$logs"/kivra-*.log | grep '\[annotate\] editor window shown for' | tail -n 1 | grep -o '0x[0-9a-f]*' | tail -n 1)"
  check "the editor's window is on the screen ($menu)" wait_for 10 viewable "${window:-none}"
  [ -n "$window" ] || return 1
  shot "editor-$menu-tools"
  read -r wx wy ww wh <<<"$(window_geometry "$window")"
  cx=$((wx + ww / 2)) cy=$((wy + wh / 2))
  drag $((cx - 80)) $((cy - 40)) $((cx + 40)) $((cy + 30))
  check "the arrow is drawn ($menu)" wait_for 10 logged "[annotate] graphics 1"
  sleep 0.5
  # A click on the arrow selects it.
  xdotool mousemove $((cx - 20)) $((cy - 5)) click 1
  sleep 0.5
  shot "editor-$menu-selected"
  xdotool key --clearmodifiers ctrl+c
  check "Ctrl+C copies the selected arrow ($menu)" wait_for 10 has_graphics_on_clipboard
  before="$(menus_shown "$menu")"
  at="$(place '[annotate] menu bar: ' "$menu" "$window")"
  check "the menu bar shows \"$menu\" (${at:-nowhere})" test -n "$at"
  # shellcheck disable=SC2086
  xdotool mousemove $at sleep 0.2 click 1
  check "the \"$menu\" menu opens" wait_for 10 menu_shown_since "$menu" "$before"
  sleep 0.3
  shot "editor-$menu-menu"
  entries="$(cat "$logs"/kivra-*.log | grep -F "[annotate] menu $menu shown" | tail -n1)"
  check "\"$menu\" offers no Copy Direct Link while the flag is off" bash -c "! grep -q 'Copy Direct Link@' <<<'$entries'"
  at="$(place "[annotate] menu $menu shown: " "Copy Link")"
  check "\"$menu\" offers Copy Link (${at:-nowhere})" test -n "$at"
  # shellcheck disable=SC2086
  xdotool mousemove $at sleep 0.2 click 1
  check "the annotated capture is stored ($menu)" wait_for 30 has_drops "$count"
  local line link; line="$(drops --action | tail -n 1)"; link="${line##* }"
  check "$menu › Copy Link puts the share link on the clipboard" wait_for 15 clipboard_is "$link"
  check "and no drawings ($menu)" bash -c "! timeout 5 xclip -o -selection clipboard -t TARGETS | grep -q annotation-graphics"
}

# The service turns the direct link off for this user's client.
node -e '
  fetch(process.argv[1] + "/__test/settings", {method: "PUT", headers: {"content-type": "application/json"},
    body: JSON.stringify({features: {feature_direct_link: false, client_system_audio: true}})})
    .then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1));' "$api"
check "kivra starts" start_app
sign_in_by_address
sleep 1.5
round 1 Item 1

# Privacy on a free plan offers the upgrade; Escape takes the offer down.
window="$(cat "$logs"/kivra-*.log | grep '\[annotate\] editor window shown for' | tail -n 1 | grep -o '0x[0-9a-f]*' | tail -n 1)"
read -r wx wy ww wh <<<"$(window_geometry "$window")"
upgrade_panel() { xdotool search --onlyvisible --name '^Upgrade$' 2>/dev/null | head -n 1; }
panel_shown() { [ -n "$(upgrade_panel)" ]; }
panel_gone() { [ -z "$(upgrade_panel)" ]; }
# "Privacy" in the header's second row, 311 points left of the window's right edge.
xdotool mousemove $((wx + ww - 311)) $((wy + 79)) click 1
check "Privacy offers the upgrade" wait_for 10 panel_shown
sleep 0.5
shot editor-privacy-upgrade
xdotool windowactivate --sync "$(upgrade_panel)" 2>/dev/null
xdotool key --clearmodifiers Escape
check "Escape closes the offer" wait_for 10 panel_gone
# ink_at <png> <x> <y>: dark text within 30 x 10 pixels of there.
ink_at() {
  local least
  least="$(convert "$1" -crop "60x20+$(($2 - 30))+$(($3 - 10))" +repage -colorspace gray -format '%[fx:int(255*minima)]' info: 2>/dev/null)"
  [ -n "$least" ] && [ "$least" -lt 120 ]
}
privacy_label_shown() { shot editor-privacy-after && ink_at "$work/editor-privacy-after.png" $((wx + ww - 311)) $((wy + 79)); }
check "the Privacy label is back" wait_for 5 privacy_label_shown

# The export (share) icon says what it does, and its tooltip stays whole on
# the screen with the window at the screen's right edge.
tooltip() {
  local w
  for w in $(xdotool search --onlyvisible --class kivra 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP && { window_geometry "$w"; return 0; }
  done
  return 1
}
# tooltip_seen: the tooltip is up; its place, in $tip, is judged later (on a
# busy machine it may have gone by then).
tip=""
tooltip_seen() { tip="$(tooltip)" && [ -n "$tip" ]; }
tooltip_whole() {
  local tx ty tw th
  read -r tx ty tw th <<<"$tip"
  [ -n "$th" ] && [ "$tx" -ge 0 ] && [ $((tx + tw)) -le 1280 ] && [ "$ty" -ge 0 ] && [ $((ty + th)) -le 800 ]
}
xdotool windowmove "$window" $((1280 - ww)) "$wy"
at_right() { read -r wx wy ww wh <<<"$(window_geometry "$window")"; [ $((wx + ww)) -ge 1270 ]; }
check "the editor moves to the screen's right edge" wait_for 10 at_right
share="$(place '[annotate] toolbar: ' 'share' "$window")"
check "the toolbar shows the export icon (${share:-nowhere})" test -n "$share"
# shellcheck disable=SC2086
xdotool mousemove $share sleep 0.2 mousemove_relative 1 1
check "pointing at the export icon shows its tooltip" wait_for 10 tooltip_seen
check "the tooltip lies whole on the screen ($tip)" tooltip_whole
shot editor-export-tooltip

# The Emoji button opens the palette; closing its editor closes it.
window="$(cat "$logs"/kivra-*.log | grep '\[annotate\] editor window shown for' | tail -n 1 | grep -o '0x[0-9a-f]*' | tail -n 1)"
emoji="$(place '[annotate] toolbar: ' 'emojiTool' "$window")"
check "the toolbar shows the Emoji button (${emoji:-nowhere})" test -n "$emoji"
# shellcheck disable=SC2086
xdotool mousemove $emoji sleep 0.2 click 1
check "the Emoji palette opens" wait_for 10 palette_shown
shot editor-emoji-palette
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool key --clearmodifiers ctrl+w
check "the editor closes" wait_for 15 logged "[annotate] editor window closed for"
check "the palette closes with it" wait_for 10 palette_gone
shot editor-emoji-closed

round 2 More 2

# The text tool: its box grows as the words come (a picture to look at).
window="$(cat "$logs"/kivra-*.log | grep '\[annotate\] editor window shown for' | tail -n 1 | grep -o '0x[0-9a-f]*' | tail -n 1)"
read -r wx wy ww wh <<<"$(window_geometry "$window")"
xdotool windowactivate --sync "$window" 2>/dev/null
sleep 2
xdotool key --clearmodifiers Escape
sleep 0.3
xdotool key --clearmodifiers t
sleep 0.3
xdotool mousemove $((wx + ww / 2 - 100)) $((wy + wh / 2 + 60)) click 1
sleep 0.5
xdotool type --delay 60 "new comment on the capture"
check "the text is made" wait_for 10 logged "[annotate] graphics 2"
sleep 0.5
shot editor-text-typing

stop_app; check_exit_code
if [ "$failures" -ne 0 ]; then
  echo "--- drops"; drops --action
  echo "--- windows"; xwininfo -root -tree | grep -E '"' | head -30
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -80
  exit 1
fi
echo "editor menus: all checks passed"
