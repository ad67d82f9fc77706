#!/usr/bin/env bash
# A video drop in its editor window under Xvfb with the local service: the
# "annotate" command opens a 5 s recording uploaded as "vi" in the editor
# window with the trim editor (not a picture error), the window fits a
# 1920x1080 screen and the main window stepped aside; moving a terminal and
# Save without Crop stores the drop's file unchanged; Crop then Ctrl+S stores the trimmed
# movie in the same drop; Version History then lists the replaced file, which
# chosen and saved is the drop's file again; a save the service fails (500)
# keeps the window open and edited, with the error logged; one it refuses for
# good (413, over the plan's size) as well, and keeps no copy to retry. The
# window alone tells either: no "Upload failed" alert with a Retry stacks on
# it; nor, for one refused with 422 and the service's reasons, a notice of the
# API client's. Screenshots of each state go to $KIVRA_TEST_SHOTS when set.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/movie_drops.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
begin_test other server service

make_home
start_xvfb 1920x1080
logs="$XDG_STATE_HOME/Kivra/Logs"
start_notifier
start_local_service
new_user
set_default closeWindowOnAnnotationSave false

editor_window() { grep -h "\[annotate\] editor window shown for $1" "$logs"/kivra-*.log | tail -n 1 | grep -o '0x[0-9a-f]*' | tail -n 1; }
# The window's own word that a save failed: a sheet over the movie.
not_saved_windows() { xdotool search --onlyvisible --name '^Not saved$' 2>/dev/null; }
not_saved_shown() { [ "$(not_saved_windows | wc -l)" -eq 1 ]; }
not_saved_gone() { [ -z "$(not_saved_windows)" ]; }
# close_not_saved: OK, at the sheet's lower right.
close_not_saved() {
  local box bx by bw bh
  box="$(not_saved_windows | head -n 1)"
  [ -n "$box" ] || return 1
  read -r bx by bw bh <<<"$(window_geometry "$box")"
  xdotool mousemove $((bx + bw - 50)) $((by + bh - 25)) click 1
}
stored_near() { stored "$1" "$work/now.mp4" && near "$(duration "$work/now.mp4")" "$2" 0.3; }

ffmpeg -v error -f lavfi -i testsrc=size=640x360:rate=25 -f lavfi -i sine=frequency=440 -t 5 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$work/clip.mp4"
check "a 5 s clip is made" near "$(duration "$work/clip.mp4")" 5 0.2
slug="$(seed clip.mp4 video/mp4 vi "$work/clip.mp4")"
check "the clip is a drop of the service ($slug)" test -n "$slug"

check "kivra starts" start_app
sign_in_by_address
# The drops list fetches the newest drops' files after the sign-in. A command
# for a drop still downloading waits for it and then only says it is ready to
# open (a notice, as the editor file roads test shows); once it is here, the
# command opens it.
check "the drops list has downloaded the clip" wait_for 60 logged "[Cache] Finished caching clip.mp4"

# The "annotate" command names the video: its editor window opens on the trim editor.
check "the annotate command is handed over" timeout 20 "$kivra" "orvane://annotate/$slug"
# The media module is loaded first; on a loaded machine that takes its time.
if ! check "the editor window opens for the video" wait_for 60 logged "[annotate] editor window shown for clip.mp4"; then
  echo "--- what the log says of the drop's way to the editor"
  grep -hE '\[(annotate|caching|Cache|media|URL scheme command)\]' "$logs"/kivra-*.log | tail -n 20
fi
check "no picture error is shown" sh -c "! grep -qs 'Annotation Error' '$work/notices'"
sleep 2
window="$(editor_window clip.mp4)"
check "the window is on the screen (${window:-none})" wait_for 10 viewable "${window:-none}"
read -r wx wy ww wh <<<"$(window_geometry "$window")"
shot video-opened
check "the window fits the screen ($wx $wy $ww $wh)" test "$wx" -ge 0 -a "$wy" -ge 0 -a $((wx + ww)) -le 1920 -a $((wy + wh)) -le 1080
check "the main window stepped aside" hidden

# The trim editor's controls, from the window's corner (the layout of the
# editor window at its minimum size): the right terminal on the timeline,
# and Crop.
right_x=$((wx + 859)); track_y=$((wy + 607)); crop_x=$((wx + 735)); crop_y=$((wy + 650))
stored "$slug" "$work/before.mp4"
# The right terminal to the middle: a selection, not an edit.
xdotool mousemove "$right_x" "$track_y" mousedown 1 sleep 0.2 mousemove $((right_x - 200)) "$track_y" sleep 0.2 \
  mousemove $((right_x - 420)) "$track_y" sleep 0.2 mouseup 1
sleep 1
shot video-selection
xdotool mousemove $((wx + 440)) $((wy + 300)) click 1
xdotool key --clearmodifiers ctrl+s
sleep 4
check "Save with the selection not applied stores the drop's file unchanged" cmp -s "$work/before.mp4" <(stored "$slug" /dev/stdout)
xdotool mousemove "$crop_x" "$crop_y" click 1
check "Crop runs the trim" wait_for 60 logged "[trimVideo] conversion successful"
sleep 2
shot video-cropped
xdotool mousemove $((wx + 440)) $((wy + 300)) click 1
xdotool key --clearmodifiers ctrl+s
check "Ctrl+S stores the trimmed movie in the same drop" wait_for 60 stored_near "$slug" 2.5
sleep 2
shot video-saved
check "the window stays open after saving" viewable "$window"

# Version History: the file the save replaced, chosen and saved, is the drop's
# file again. The menu's title sits in the menu bar at the window's top left.
history_x=$((wx + 213)); history_y=$((wy + 8))
xdotool mousemove "$history_x" "$history_y" click 1
sleep 1
shot version-history
xdotool key --clearmodifiers Down Return
check "the chosen version opens in the trim editor" wait_for 20 sh -c \
  "[ \$(cat '$logs'/kivra-*.log | grep -cF 'shows in the trim editor') -ge 2 ]"
sleep 2
shot version-chosen
xdotool mousemove $((wx + 440)) $((wy + 300)) click 1
xdotool key --clearmodifiers ctrl+s
check "Save stores the earlier version in the drop again" wait_for 60 stored_near "$slug" 5
sleep 2

# A save the service refuses (500): the window stays edited and says why.
xdotool mousemove "$right_x" "$track_y" mousedown 1 sleep 0.2 mousemove $((right_x - 200)) "$track_y" sleep 0.2 \
  mousemove $((right_x - 420)) "$track_y" sleep 0.2 mouseup 1
sleep 1
trims="$(count_logged '[trimVideo] conversion successful')"
xdotool mousemove "$crop_x" "$crop_y" click 1
check "Crop runs the trim again" wait_for 60 sh -c \
  "[ \$(cat '$logs'/kivra-*.log | grep -cF '[trimVideo] conversion successful') -gt $trims ]"
sleep 2
check "the service will refuse the video's new file" \
  fail_next "{\"path\": \"/api/v4/items/$slug\", \"method\": \"PUT\", \"status\": 500}"
stored "$slug" "$work/before-refused.mp4"
xdotool mousemove $((wx + 440)) $((wy + 300)) click 1
xdotool key --clearmodifiers ctrl+s
check "the refused save is reported and the edits kept" wait_for 60 logged "[annotate] save failed for clip.mp4: the edits are kept"
sleep 1
shot video-refused
check "the window stays open after the refusal" viewable "$window"
stored "$slug" "$work/after-refused.mp4"
check "the drop keeps its file" cmp -s "$work/before-refused.mp4" "$work/after-refused.mp4"
check "the window tells the failure" wait_for 10 logged "[upload controller] the failure is told by its window: clip.mp4"
check "the window says the save failed, once" wait_for 10 not_saved_shown
check "no failure alert stacks on the window" no_alert
check "no Retry alert was asked for" sh -c "! grep -qsF '[upload] failure notice' '$logs'/kivra-*.log"
close_not_saved
check "OK takes the word down" wait_for 10 not_saved_gone

# The edits are still there; the service refuses them for good.
check "the service will refuse the video's new file as too large" \
  fail_next "{\"path\": \"/api/v4/items/$slug\", \"method\": \"PUT\", \"status\": 413, \"body\": {\"message\": \"File is larger than your plan allows\"}}"
xdotool mousemove $((wx + 440)) $((wy + 300)) click 1
xdotool key --clearmodifiers ctrl+s
check "the refusal is reported and the edits kept" wait_for 60 sh -c \
  "[ \$(cat '$logs'/kivra-*.log | grep -cF '[annotate] save failed for clip.mp4: the edits are kept') -ge 2 ]"
check "the window tells the refusal" wait_for 10 sh -c \
  "[ \$(cat '$logs'/kivra-*.log | grep -cF '[upload controller] the failure is told by its window: clip.mp4') -ge 2 ]"
check "the window says why in the service's words" wait_for 10 logged "[annotate] save error shown: File is larger than your plan allows"
check "in one sheet" wait_for 10 not_saved_shown
sleep 1
shot video-refused-413
check "the window stays open after the refusal for good" viewable "$window"
check "no failure alert stacks on the window after the refusal" no_alert
check "neither a Retry alert nor a second notice was asked for" sh -c \
  "! grep -qsE '\[upload\] (failure )?notice' '$logs'/kivra-*.log"
check "not staged for a retry" logged "[fu] Not staging refused upload for retry: clip.mp4"
stored "$slug" "$work/after-413.mp4"
check "the drop keeps its file after the refusal" cmp -s "$work/before-refused.mp4" "$work/after-413.mp4"

# Refused with 422 and the service's reasons: the sheet is the one message,
# with no notice of the API client's besides.
close_not_saved
check "OK takes the sheet down" wait_for 10 not_saved_gone
check "the service will refuse the video's new file with its reasons" \
  fail_next "{\"path\": \"/api/v4/items/$slug\", \"method\": \"PUT\", \"status\": 422, \"body\": {\"errors\": [\"The movie is longer than your plan allows\"]}}"
xdotool mousemove $((wx + 440)) $((wy + 300)) click 1
xdotool key --clearmodifiers ctrl+s
check "the window says why in the service's words again" wait_for 60 \
  logged "[annotate] save error shown: The movie is longer than your plan allows"
check "the client left the refusal to its sender" logged "[api] 422 response, told by its sender"
check "in one sheet again" wait_for 10 not_saved_shown
sleep 1
shot video-refused-422
check "no desktop notice of the reasons besides" sh -c "! grep -qsF 'longer than your plan' '$work/notices'"
check "no alert after the 422" no_alert
check "no upgrade prompt" sh -c "! xdotool search --onlyvisible --name '^Upgrade\$' >/dev/null 2>&1"
stored "$slug" "$work/after-422.mp4"
check "the drop keeps its file after the 422" cmp -s "$work/before-refused.mp4" "$work/after-422.mp4"

if [ "$failures" -ne 0 ]; then
  echo "--- notices"; cat "$work/notices"
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -80
  exit 1
fi
