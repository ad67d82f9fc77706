#!/usr/bin/env bash
# Where Kivra's sheets open, under Xvfb with a window manager (openbox) and the
# local service: the Request shortcut (Ctrl+Alt+R) opens the request form in a
# window titled "Request a Video", hanging from the main window's top and
# centred across it; the status item stays uncovered (none of the form's
# title bar shows in its place on the screen) and the form still creates its
# link. A drop row's collection button opens "Add to collections", clear of
# the status item, listing the user's collection; ticking it adds the drop to
# it on the service, and Escape closes the window.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
kivra="$1"
begin_test wm service

start_with_new_user
check "openbox starts" start_openbox

# frame_of <window id>: sets FX, FY, FW and FH to the window's frame on screen:
# its place and size with the decorations the window manager reports.
frame_of() {
  local info extents left right top bottom x y w h
  info="$(xwininfo -id "$1" 2>/dev/null)" || return 1
  x="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
  y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
  w="$(sed -n 's/^ *Width: *//p' <<<"$info")"
  h="$(sed -n 's/^ *Height: *//p' <<<"$info")"
  [ -n "$x" ] && [ -n "$y" ] && [ -n "$w" ] && [ -n "$h" ] || return 1
  extents="$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')"
  IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
  FX=$((x - left)); FY=$((y - top)); FW=$((w + left + right)); FH=$((h + top + bottom))
}
# apart <id> <id>: the two windows' frames do not overlap.
apart() {
  local FX FY FW FH ax ay aw ah
  frame_of "$1" || return 1; ax=$FX; ay=$FY; aw=$FW; ah=$FH
  frame_of "$2" || return 1
  [ $((ax + aw)) -le "$FX" ] || [ $((FX + FW)) -le "$ax" ] || [ $((ay + ah)) -le "$FY" ] || [ $((FY + FH)) -le "$ay" ]
}
# region <picture> <x> <y> <w> <h> <out>: that part of a screenshot.
region() { convert "$1" -crop "${4}x${5}+${2}+${3}" +repage "$6"; }
# colour_at <picture> <x> <y>: the colour of that pixel, as ImageMagick writes it.
colour_at() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }
# pixels_of <picture> <colour>: how many of its pixels have (nearly) that colour.
pixels_of() { convert "$1" -fuzz 6% -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info:; }
form() { window_named '^Request a Video$'; }
form_shown() { [ -n "$(form)" ]; }

check "kivra starts" start_app
sign_in_by_address
check "the main window is ready" wait_for 15 logged "[main window] the drops list is shown"
check "the main window is shown" show_drops_window
main="$(drops_window)"
item="$(status_item)"
check "the status item is on screen" test -n "$item"
X=0 Y=0 WIDTH=0 HEIGHT=0
geometry_of "$item"
ix=$X iy=$Y iw=$WIDTH ih=$HEIGHT
# The pointer leaves the status item, whose look follows it.
xdotool mousemove 640 700
item_now() { import -window root "$work/now.png" 2>/dev/null && region "$work/now.png" "$ix" "$iy" "$iw" "$ih" "$1"; }
shot before-form

xdotool key --clearmodifiers ctrl+alt+r
check "the Request shortcut opens the form, titled as such" wait_for 15 form_shown
id="$(form)"
FX=0 FY=0 FW=0 FH=0
check "the main window's frame is known" wait_for 5 frame_of "$main"
mx=$FX my=$FY mw=$FW
hangs() { frame_of "$id" && [ "$FY" -eq "$my" ]; }
check "the form hangs from the main window's top" wait_for 5 hangs
frame_of "$id"
echo "main window frame $mx,$my ${mw}w; form frame $FX,$FY ${FW}x$FH; status item $ix,$iy ${iw}x$ih"
# Centred across the main window, unless the screen's edge holds it back.
centre=$((FX + FW / 2 - (mx + mw / 2)))
screen_width="$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x.*/\1/p')"
check "the form is centred across the main window or against the screen's edge (off by $centre)" \
  sh -c "[ ${centre#-} -le 2 ] || [ $((FX + FW)) -eq $screen_width ] || [ $FX -eq 0 ]"
check "the form is not over the status item" apart "$id" "$item"
shot with-form
item_now "$work/item-after.png"
# No pixel of the form's title bar shows where the status item is.
title="$(colour_at "$work/with-form.png" $((FX + 40)) $((FY + 4)))"
covered="$(pixels_of "$work/item-after.png" "$title")"
check "the status item shows none of the form's title bar ($covered pixels of $title)" test "$covered" -lt 20

timeout 5 xdotool windowactivate --sync "$id" 2>/dev/null
xdotool key --clearmodifiers ctrl+shift+5
check "the form still creates its link" wait_for 20 sh -c "timeout 5 xclip -o -selection clipboard 2>/dev/null | grep -qE '^$api/r/[0-9a-f]+\$'"

# "Add to collections" from a drop's row: the row's collection button opens
# the window of that title, not over the status item, listing the user's
# collection; Escape closes it.
node -e '
  fetch(process.argv[1] + "/api/v4/collections", {method: "POST",
    headers: {"content-type": "application/json", authorization: "Bearer " + process.argv[2]},
    body: JSON.stringify({name: "Team notes"})}).then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1));' \
  "$api" "$token" || { echo "FAILED: no collection on the local service"; exit 1; }
printf 'minutes of the meeting\n' >"$work/minutes.txt"
check "a file is handed over" timeout 20 "$kivra" "$work/minutes.txt"
check "its drop is made" wait_for 30 has_drops 1
timeout 5 xdotool windowactivate --sync "$id" 2>/dev/null && xdotool key --clearmodifiers Escape
check "the main window is shown again" show_drops_window
main="$(drops_window)"
geometry_of "$main"
rows_x=$X rows_y=$Y rows_width=$WIDTH
# The row's buttons show while the pointer is on it; the collection button is
# the second from the right at the row's top.
xdotool mousemove $((rows_x + 200)) $((rows_y + 131 + 47))
sleep 0.5
xdotool mousemove $((rows_x + 4 + rows_width - 8 - 62 + 11)) $((rows_y + 131 + 36 + 11)) sleep 0.3 click 1
editor() { window_named '^Add to collections$'; }
check "the row's collection button opens \"Add to collections\"" wait_for 15 sh -c "xdotool search --onlyvisible --name '^Add to collections\$' >/dev/null"
sleep 1
shot add-to-collections
check "\"Add to collections\" is not over the status item" apart "$(editor)" "$item"
# The collection's box, left of its name in the first row of the list.
geometry_of "$(editor)"
xdotool mousemove $((X + 78)) $((Y + 61)) sleep 0.3 click 1
in_collection() {
  node -e '
    fetch(process.argv[1] + "/api/v4/collections", {headers: {authorization: "Bearer " + process.argv[2]}})
      .then(r => r.json()).then(j => { const c = (j.collections || j).find(c => c.name === "Team notes");
        process.exit(c && c.items_count === 1 ? 0 : 1); }, () => process.exit(1));' "$api" "$token"
}
sleep 1
shot collection-ticked
check "ticking the collection adds the drop to it on the service" wait_for 15 in_collection
timeout 5 xdotool windowactivate --sync "$(editor)" 2>/dev/null
xdotool key --clearmodifiers Escape
check "Escape closes \"Add to collections\"" wait_for 10 sh -c "[ -z \"\$(xdotool search --onlyvisible --name '^Add to collections\$')\" ]"

stop_app
check_exit_code
if [ "$failures" -ne 0 ]; then
  echo "--- windows"; xprop -root _NET_CLIENT_LIST 2>/dev/null
  grep -hE "main window\]|request video" "$logs"/kivra-*.log | tail -20
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -40
  exit 1
fi
