#!/usr/bin/env bash
# Every Save of the trim editor under Xvfb with the local service, on a video
# drop (clip.mp4) and on an audio drop (voice.m4a), as a table of cases: the
# handles moved then Save, Crop then Save, Cut then Save, and a version chosen
# from Version History then Save, through Ctrl+S, File > Save, Item > Save,
# the top bar's Save and the bottom bar's Share, with the setting "Close
# window after saving" off and on. Each Save stores the current source (the
# drop's file when only the handles moved, else the last edit's output or
# the chosen version) with one request to the drop, and the stored file
# lasts as long as that source, within 0.1 s. With the setting off the
# window is locked while the upload runs and unlocked after it; on, it steps
# aside at once and is closed when the upload has ended. The .mp3 editor is
# shown with Crop alone. A movie no decoder reads opens on the placeholder,
# and its Save stores nothing and says so. Screenshots go to
# $KIVRA_TEST_SHOTS when set.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/movie_drops.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
begin_test server service

[ -n "${KIVRA_TEST_SHOTS:-}" ] && mkdir -p "$KIVRA_TEST_SHOTS"
make_home
start_xvfb 1920x1080
logs="$XDG_STATE_HOME/Kivra/Logs"
start_notifier
start_local_service
new_user
set_default closeWindowOnAnnotationSave false

# puts <slug>: how many requests changed the drop so far.
puts() {
  node -e '
    const [api, slug] = process.argv.slice(1);
    fetch(api + "/__test/requests?method=PUT&path=" + encodeURIComponent("/api/v4/items/" + slug))
      .then(r => r.json()).then(j => console.log(j.requests.length));' "$api" "$1"
}
editor_window() { grep -h "\[annotate\] editor window shown for $1" "$logs"/kivra-*.log | tail -n 1 | grep -o '0x[0-9a-f]*' | tail -n 1; }
count_above() { [ "$(count_logged "$1")" -gt "$2" ]; }
# The window's lock: a window-modal blocker of 1x1 over the editor window.
locked() {
  local id
  for id in $(xdotool search --onlyvisible --classname kivra 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Width: 1$' && return 0
  done
  return 1
}
unlocked() { ! locked; }
gone() { ! viewable "$1"; }

ffmpeg -v error -f lavfi -i testsrc=size=640x360:rate=25 -f lavfi -i sine=frequency=440 -t 5 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$work/clip.mp4"
ffmpeg -v error -f lavfi -i sine=frequency=330 -t 5 -c:a aac "$work/voice.m4a"
ffmpeg -v error -f lavfi -i sine=frequency=550 -t 4 -c:a libmp3lame "$work/song.mp3"
head -c 200000 /dev/urandom >"$work/broken.mp4"
declare -A slug name
for drop in video audio mp3 broken; do
  case "$drop" in
  video) name[$drop]=clip.mp4 type=video/mp4 ;;
  audio) name[$drop]=voice.m4a type=audio/mp4 ;;
  mp3) name[$drop]=song.mp3 type=audio/mpeg ;;
  broken) name[$drop]=broken.mp4 type=video/mp4 ;;
  esac
  slug[$drop]="$(seed "${name[$drop]}" "$type" vi "$work/${name[$drop]}")"
  check "${name[$drop]} is a drop of the service (${slug[$drop]})" test -n "${slug[$drop]}"
done

check "kivra starts" start_app
sign_in_by_address
for drop in video audio mp3 broken; do
  check "the drops list has downloaded ${name[$drop]}" wait_for 60 logged "[Cache] Finished caching ${name[$drop]}"
done

# open <drop>: the "annotate" command opens its editor window; leaves its
# geometry in wx wy ww wh.
open_editor() {
  local before
  before="$(count_logged "[annotate] editor window shown for ${name[$1]}")"
  check "the annotate command names ${name[$1]}" timeout 20 "$kivra" "orvane://annotate/${slug[$1]}"
  check "its editor window opens" wait_for 60 count_above "[annotate] editor window shown for ${name[$1]}" "$before"
  window="$(editor_window "${name[$1]}")"
  check "the window is on the screen (${window:-none})" wait_for 10 viewable "${window:-none}"
  sleep 2
  read -r wx wy ww wh <<<"$(window_geometry "$window")"
}
# The trim editor's controls from the window's corners (at its minimum size:
# 880x722 for a video, 688x500 for a sound): the right handle is dragged to
# the track's middle.
right_handle() {
  local x=$((wx + ww - 21)) y=$((wy + wh - 115))
  xdotool mousemove "$x" "$y" mousedown 1 sleep 0.2 mousemove $((x - ww / 4)) "$y" sleep 0.2 \
    mousemove $((x - ww / 2)) "$y" sleep 0.2 mouseup 1
}
click_at() { xdotool mousemove $((wx + $1)) $((wy + $2)) click 1; }
edit_ends() {
  check "$1 runs" wait_for 60 count_above "[trimVideo] conversion successful" "$2"
  sleep 1
}
# The length in seconds the last edit asked for: the selection (crop) or
# the rest (cut).
asked_length() {
  grep -h "\[videoedit\] .* selection" "$logs"/kivra-*.log | tail -n 1 |
    awk '{for (i = 1; i <= NF; i++) if ($i == "..") {l = $(i - 1); r = $(i + 1); d = $(i + 4)}}
         /\] crop/ {print (r - l) / 1000} /\] cut/ {print (d - (r - l)) / 1000}'
}
# The file the last save uploads, from the editor's log line.
uploaded_file() {
  grep -h 'Updating drop with movie at path: ' "$logs"/kivra-*.log | tail -n 1 | sed 's/.*with movie at path: //' |
    xargs -0 node -e 'console.log(require("url").fileURLToPath(process.argv[1].trim()))'
}
press_save() {
  case "$1" in
  keys)
    click_at 40 $((wh - 15))
    xdotool key --clearmodifiers ctrl+s
    ;;
  file | item)
    # The menu's first entry is Save.
    if [ "$1" = file ]; then click_at 20 8; else click_at 96 8; fi
    sleep 0.5
    xdotool key --clearmodifiers Down Return
    ;;
  bar)
    click_at $((ww - 130)) 38
    ;;
  share)
    # The bottom bar's button; a video with edits asks first whether to
    # apply them: Yes.
    click_at $((ww - 61)) $((wh - 20))
    if wait_for 3 alert_shown; then
      shot "save-asks-$case_name"
      xdotool key --clearmodifiers Return
    fi
    ;;
  esac
}

# One Save: <close after saving> <drop> <edit> <save road>.
declare -A previous=([video]="$work/clip.mp4" [audio]="$work/voice.m4a")
run_case() {
  local close="$1" drop="$2" edit="$3" road="$4" before_puts expected trims shown uploads source closed
  case_name="$drop-$edit-$road-close-$close"
  echo "--- $case_name"
  open_editor "$drop"
  stored "${slug[$drop]}" "$work/before-$case_name"
  trims="$(count_logged '[trimVideo] conversion successful')"
  case "$edit" in
  handles)
    right_handle
    ;;
  crop | cut)
    right_handle
    sleep 0.5
    if [ "$edit" = crop ]; then click_at $((ww - 145)) $((wh - 72)); else click_at $((ww - 65)) $((wh - 72)); fi
    edit_ends "$edit" "$trims"
    ;;
  version)
    shown="$(count_logged 'shows in the trim editor')"
    click_at 213 8
    sleep 1
    shot "versions-$case_name"
    xdotool key --clearmodifiers Down Return
    check "the chosen version opens in the trim editor" wait_for 20 count_above 'shows in the trim editor' "$shown"
    sleep 2
    ;;
  esac
  shot "edited-$case_name"
  before_puts="$(puts "${slug[$drop]}")"
  uploads="$(count_logged 'Updating drop with movie at path:')"
  closed="$(count_logged "[annotate] editor window closed for ${name[$drop]}")"
  # The upload is held a moment, so that the window's state while it runs shows.
  hold_next PUT "/api/v4/items/${slug[$drop]}" 4000
  press_save "$road"
  check "$case_name: the trim editor uploads" wait_for 20 count_above 'Updating drop with movie at path:' "$uploads"
  if [ "$close" = on ]; then
    check "$case_name: the window steps aside at once" wait_for 5 gone "$window"
  else
    check "$case_name: the window is locked while the upload runs" wait_for 5 locked
  fi
  # The file it uploads, while the upload is held (an edit's output goes with
  # its editor).
  source="$(uploaded_file)"
  cp "$source" "$work/source-$case_name" 2>/dev/null
  expected="$(duration "$work/source-$case_name")"
  shot "saving-$case_name"
  if [ "$close" = on ]; then
    check "$case_name: and is closed when the upload has ended" wait_for 30 count_above \
      "[annotate] editor window closed for ${name[$drop]}" "$closed"
  else
    check "$case_name: and unlocked after it" wait_for 30 unlocked
    check "$case_name: the window stays open" viewable "$window"
  fi
  check "$case_name: one request stored it" test "$(puts "${slug[$drop]}")" -eq $((before_puts + 1))
  stored "${slug[$drop]}" "$work/after-$case_name"
  check "$case_name: the drop holds the uploaded source" cmp -s "$work/source-$case_name" "$work/after-$case_name"
  check "$case_name: the stored file lasts as long as the source, $expected s ($(duration "$work/after-$case_name"))" \
    near "$(duration "$work/after-$case_name")" "$expected" 0.1
  case "$edit" in
  handles) check "$case_name: the source is the drop's file unchanged" cmp -s "$work/before-$case_name" "$work/source-$case_name" ;;
  version) check "$case_name: the source is the chosen version" cmp -s "${previous[$drop]}" "$work/source-$case_name" ;;
  *)
    check "$case_name: the source is the edit's output, not the drop's file (${source:-none})" \
      sh -c "! cmp -s '$work/before-$case_name' '$work/source-$case_name'"
    # A crop and the cut of a beginning copy the video from the packet the
    # selection starts in (the job's stream copy), so a few frames more or less.
    check "$case_name: the edit kept $(asked_length) s of it" near "$expected" "$(asked_length)" 0.3
    ;;
  esac
  if [ "$drop" = video ]; then
    check "$case_name: a frame of the stored movie decodes" \
      ffmpeg -v error -y -ss 0.5 -i "$work/after-$case_name" -frames:v 1 "$work/frame-$case_name.png"
    [ -n "${KIVRA_TEST_SHOTS:-}" ] && cp "$work/frame-$case_name.png" "$KIVRA_TEST_SHOTS/" 2>/dev/null
  fi
  previous[$drop]="$work/before-$case_name"
  if [ "$close" = off ]; then
    click_at 40 $((wh - 15))
    xdotool key --clearmodifiers ctrl+w
    check "$case_name: Ctrl+W closes the window" wait_for 15 gone "$window"
  fi
}

# The table: each edit on each drop once, each with both values of the
# setting across the two drops, and the Save roads spread over them. A
# version case follows a save of the same drop, whose replaced file it chooses.
cases_off=("video handles share" "video crop bar" "audio cut file" "audio version keys")
cases_on=("audio handles item" "audio crop share" "video cut keys" "video version share")
for row in "${cases_off[@]}"; do
  # shellcheck disable=SC2086
  run_case off $row
done

# The .mp3 editor has no cut: Crop stands alone in the middle of its place.
open_editor mp3
shot mp3-editor
click_at 40 $((wh - 15))
xdotool key --clearmodifiers ctrl+w
check "Ctrl+W closes the .mp3 window" wait_for 15 gone "$window"

# A movie no decoder reads: the placeholder, and a Save that stores nothing.
before_puts="$(puts "${slug[broken]}")"
uploads="$(count_logged 'Updating drop with movie at path:')"
saved="$(count_logged '[annotate] saved')"
open_editor broken
check "the broken movie shows on the placeholder" logged "[viewer] broken.mp4 shows in the placeholder"
shot broken-placeholder
click_at 40 $((wh - 15))
xdotool key --clearmodifiers ctrl+s
check "its Save says nothing can be saved" wait_for 10 alert_shown
shot broken-save
check "and says why in the log" logged "[annotate] nothing saved: broken.mp4 is not open in the trim editor"
check "no upload of the broken movie began" test "$(count_logged 'Updating drop with movie at path:')" -eq "$uploads"
xdotool key --clearmodifiers Return
check "the alert goes" wait_for 10 no_alert
check "nothing was stored for the broken movie" test "$(puts "${slug[broken]}")" -eq "$before_puts"
check "its window stays open" viewable "$window"
check "no save claimed success" test "$(count_logged '[annotate] saved')" -eq "$saved"
click_at 40 $((wh - 15))
xdotool key --clearmodifiers ctrl+w
check "Ctrl+W closes the broken movie's window" wait_for 15 gone "$window"

# The setting on: a new start reads it.
check "kivra ends" stop_app
set_default closeWindowOnAnnotationSave true
check "kivra starts again with the account" start_app
for row in "${cases_on[@]}"; do
  # shellcheck disable=SC2086
  run_case on $row
done

if [ "$failures" -ne 0 ]; then
  echo "--- notices"; cat "$work/notices"
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -80
  exit 1
fi
