#!/usr/bin/env bash
# Drops that are no picture in their editor window under Xvfb with the local
# service: a PDF drop opens on the placeholder, whose Download saves the file
# byte for byte where the user names it, and the drawing controls of the top
# bar show as unavailable; a picture not cached yet opens from the notice
# that it is ready; when the service fails its save (500) it keeps its
# drawings, still counts as edited, and a second Save stores them. Either
# way the window alone tells the user: no "Upload failed" alert with a Retry
# stacks on it. A save the service refuses for good (413, over the plan's
# size) is told in the window in the service's words, keeps no copy in the
# failed-uploads folder, and the drawings stay; one refused with 422 and the
# service's demand for an upgrade shows the window's word alone, no upgrade
# prompt of the API client's besides.
# Screenshots go to $KIVRA_TEST_SHOTS when set.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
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
set_default uploadFullResolutionImages true

editor_window() { grep -h "\[annotate\] editor window shown for $1" "$logs"/kivra-*.log | tail -n 1 | grep -o '0x[0-9a-f]*' | tail -n 1; }
# The id of the last notice saying a drop is ready to open.
ready_notice() {
  node -e '
    const lines = require("fs").readFileSync(process.argv[1], "utf8").split("\n").filter(Boolean).map(JSON.parse);
    const ready = lines.filter(n => n.summary === "Item is ready to open");
    if (ready.length) console.log(ready[ready.length - 1].id);' "$work/notices"
}
ready_count() {
  node -e '
    const lines = require("fs").readFileSync(process.argv[1], "utf8").split("\n").filter(Boolean).map(JSON.parse);
    console.log(lines.filter(n => n.summary === "Item is ready to open").length);' "$work/notices" 2>/dev/null || echo 0
}
# has_ready_notice <count>: more ready notices than <count> have come.
has_ready_notice() { [ "$(ready_count)" -gt "${1:-0}" ]; }
dialog_shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
no_safe_message() { ! dialog_shown '^Your failed uploads are safe$'; }

# A PDF with bytes of every value after its header.
printf '%%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\ntrailer<</Root 1 0 R>>\n%%%%EOF\n' >"$work/doc.pdf"
head -c 4096 /dev/urandom >>"$work/doc.pdf"
pdf="$(seed doc.pdf application/pdf fu "$work/doc.pdf")"
check "the PDF is a drop of the service ($pdf)" test -n "$pdf"

check "kivra starts" start_app
sign_in_by_address
check "the annotate command names the PDF" timeout 20 "$kivra" "orvane://annotate/$pdf"
# The drops list fetches the newest drops' files after the sign-in: the PDF
# opens at once if it has it, else a notice says it is ready once it has.
pdf_opened() { logged "[annotate] editor window shown for doc.pdf"; }
opened_or_announced() { pdf_opened || has_ready_notice 0; }
check "the PDF opens or is announced as ready" wait_for 30 opened_or_announced
pdf_opened || echo "invoke $(ready_notice)" >&"$notifier_input"
check "the editor window opens for the PDF" wait_for 30 pdf_opened
sleep 2
window="$(editor_window doc.pdf)"
check "the window is on the screen (${window:-none})" wait_for 10 viewable "${window:-none}"
read -r wx wy ww wh <<<"$(window_geometry "$window")"
shot pdf-placeholder
check "no picture error is shown" sh -c "! grep -qs 'Annotation Error' '$work/notices'"
# Download in the middle of the placeholder, under the icon.
xdotool mousemove $((wx + ww / 2)) $((wy + 330)) click 1
check "Download asks where to save" wait_for 15 dialog_shown '^Save'
sleep 1
shot pdf-save-dialog
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$work/saved.pdf"
xdotool key --clearmodifiers Return
check "the file is saved byte for byte" wait_for 30 cmp -s "$work/doc.pdf" "$work/saved.pdf"

# A picture whose save the service refuses.
ffmpeg -v error -f lavfi -i testsrc=size=800x500 -frames:v 1 "$work/pic.png"
pic="$(seed pic.png image/png as "$work/pic.png")"
check "the picture is a drop of the service ($pic)" test -n "$pic"
ready_before="$(ready_count)"
check "the annotate command names the picture" timeout 20 "$kivra" "orvane://annotate/$pic"
# Not cached yet: once downloaded, a notice says it is ready; its click opens it.
check "the picture is announced as ready to open" wait_for 30 has_ready_notice "$ready_before"
echo "invoke $(ready_notice)" >&"$notifier_input"
check "the editor window opens for the picture" wait_for 30 logged "[annotate] editor window shown for pic.png"
sleep 2
window="$(editor_window pic.png)"
check "its window is on the screen (${window:-none})" wait_for 10 viewable "${window:-none}"
read -r wx wy ww wh <<<"$(window_geometry "$window")"
cx=$((wx + ww / 2)) cy=$((wy + wh / 2))
drag $((cx - 100)) $((cy - 60)) $((cx + 20)) $((cy + 20))
check "an arrow is drawn" wait_for 10 logged "[annotate] graphics 1"
save_last_drop "$work/before.png"
check "the service will refuse the picture's new file" \
  fail_next "{\"path\": \"/api/v4/items/$pic\", \"method\": \"PUT\", \"status\": 500}"
xdotool key --clearmodifiers ctrl+s
check "the refused save is reported" wait_for 30 logged "[annotate] save failed for pic.png: the edits are kept"
check "the window tells the failure" wait_for 10 logged "[upload controller] the failure is told by its window: pic.png"
sleep 1
shot refused-save
check "no failure alert stacks on the window" no_alert
check "no Retry alert was asked for" sh -c "! grep -qsF '[upload] failure notice' '$logs'/kivra-*.log"
check "nor the word about the failed-uploads folder" no_safe_message
check "the window stays open" viewable "$window"
unchanged() { save_last_drop "$work/after.png" && cmp -s "$work/before.png" "$work/after.png"; }
check "the drop keeps its file" unchanged
# The edits are still there: Save again stores them.
xdotool mousemove $((cx + 250)) $((cy + 150)) click 1
sleep 3.5
xdotool key --clearmodifiers ctrl+s
stored_differs() { save_last_drop "$work/now.png" && ! cmp -s "$work/before.png" "$work/now.png"; }
check "a second Save stores the kept drawing" wait_for 30 stored_differs

# A save the service refuses for good: over the plan's size. The second
# Save has ended first (its file, then the drop's name), so the refusal
# meets the next save's file.
check "the second Save has ended" wait_for 30 logged "[annotate] saved, status"
save_last_drop "$work/before-413.png"
drawn="$(count_logged '[annotate] graphics')"
drag $((cx - 200)) $((cy + 100)) $((cx - 60)) $((cy + 160))
check "another arrow is drawn" wait_for 10 sh -c \
  "[ \$(cat '$logs'/kivra-*.log | grep -cF '[annotate] graphics') -gt $drawn ]"
check "the service will refuse the picture's new file as too large" \
  fail_next "{\"path\": \"/api/v4/items/$pic\", \"method\": \"PUT\", \"status\": 413, \"body\": {\"message\": \"File is larger than your plan allows\"}}"
sleep 3.5
xdotool key --clearmodifiers ctrl+s
check "the refusal is reported in the window" wait_for 30 sh -c \
  "[ \$(cat '$logs'/kivra-*.log | grep -cF '[annotate] save failed for pic.png: the edits are kept') -ge 2 ]"
check "the window tells the refusal" wait_for 10 sh -c \
  "[ \$(cat '$logs'/kivra-*.log | grep -cF '[upload controller] the failure is told by its window: pic.png') -ge 2 ]"
sleep 1
shot refused-413
check "no failure alert stacks on the window" no_alert
check "neither a Retry alert nor a second notice was asked for" sh -c \
  "! grep -qsE '\[upload\] (failure )?notice' '$logs'/kivra-*.log"
check "no desktop notice of the refusal either" sh -c "! grep -qsF 'larger than your plan' '$work/notices'"
failed_folder="$XDG_DATA_HOME/Kivra/Kivra Failed Uploads"
check "no copy of the refused save is kept to retry" sh -c "[ -z \"\$(ls -A '$failed_folder' 2>/dev/null)\" ]"
check "the window stays open after the refusal" viewable "$window"
unchanged413() { save_last_drop "$work/after-413.png" && cmp -s "$work/before-413.png" "$work/after-413.png"; }
check "the drop keeps its file after the refusal" unchanged413
xdotool mousemove $((cx + 250)) $((cy + 150)) click 1
sleep 3.5
xdotool key --clearmodifiers ctrl+s
stored_413() { save_last_drop "$work/now-413.png" && ! cmp -s "$work/before-413.png" "$work/now-413.png"; }
check "the drawings stay: Save again stores them" wait_for 30 stored_413

# A save the service refuses with 422, asking for a plan upgrade: the window
# tells it in the service's words, and that is the one message: no upgrade
# prompt, notice or alert of the API client's besides.
check "that Save has ended" wait_for 30 sh -c \
  "[ \$(cat '$logs'/kivra-*.log | grep -cF '[annotate] saved, status') -ge 2 ]"
save_last_drop "$work/before-422.png"
drawn="$(count_logged '[annotate] graphics')"
drag $((cx + 60)) $((cy - 160)) $((cx + 200)) $((cy - 100))
check "a third arrow is drawn" wait_for 10 sh -c \
  "[ \$(cat '$logs'/kivra-*.log | grep -cF '[annotate] graphics') -gt $drawn ]"
check "the service will refuse the picture's new file, asking for an upgrade" \
  fail_next "{\"path\": \"/api/v4/items/$pic\", \"method\": \"PUT\", \"status\": 422, \"body\": {\"code\": \"upgrade\", \"message\": \"Your plan allows no more edits this month\"}}"
sleep 3.5
xdotool key --clearmodifiers ctrl+s
check "the window says why in the service's words" wait_for 30 \
  logged "[annotate] save error shown: Your plan allows no more edits this month"
check "the refusal came as the upgrade demand" logged "[api] 422 response, told by its sender"
sleep 1
shot refused-422
check "no upgrade prompt besides" sh -c "! xdotool search --onlyvisible --name '^Upgrade\$' >/dev/null 2>&1"
check "the client asked for none" sh -c "! grep -qsF '[upgrade] the service asks for a plan upgrade' '$logs'/kivra-*.log"
check "no alert either" no_alert
check "nor a desktop notice" sh -c "! grep -qsF 'no more edits' '$work/notices'"
check "the window stays open after the upgrade demand" viewable "$window"
unchanged422() { save_last_drop "$work/after-422.png" && cmp -s "$work/before-422.png" "$work/after-422.png"; }
check "the drop keeps its file after the upgrade demand" unchanged422

if [ "$failures" -ne 0 ]; then
  echo "--- notices"; cat "$work/notices"
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -80
  exit 1
fi
