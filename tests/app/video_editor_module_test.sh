#!/usr/bin/env bash
# The video editor module (kivra_videoeditor.so beside the executable, the one
# part of Kivra that links Qt Multimedia) as a user meets it, under Xvfb with
# the local service. A copy of kivra runs from a folder of the test's own,
# beside the sign-in and media modules; three video drops are opened in the
# editor window with the "annotate" command:
# - at start, and while no movie was shown, no part of Qt Multimedia is mapped;
# - with no editor module there, the first drop's window shows the file as any
#   other (the placeholder), the "The Video Editor Could Not Open" alert comes
#   up on it, the log names the missing file, Qt Multimedia is still not
#   mapped, and kivra keeps running;
# - with a damaged module (the first 4 KiB of the real one), the second drop
#   the same, with the loader's reason in the log;
# - with the real module back, the third drop shows in the trim editor, and
#   only now is Qt Multimedia mapped.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
built="$1"
begin_test service

start_with_new_user
kivra_without_module "$built" kivra_videoeditor

# editor_window <name>: the editor window of the drop, as the log names it.
editor_window() { grep -h "\[annotate\] editor window shown for $1" "$logs"/kivra-*.log | tail -n 1 | grep -o '0x[0-9a-f]*' | tail -n 1; }
# sheet_windows <window>: the alerts on the window: sheets titled as the application.
sheet_windows() {
  local id
  [ -n "$1" ] || return 0
  for id in $(xdotool search --onlyvisible --name '^Kivra$' 2>/dev/null); do
    xprop -id "$id" WM_TRANSIENT_FOR 2>/dev/null | grep -qi "window id # $1\$" && echo "$id"
  done
}
sheet_shown() { [ -n "$(sheet_windows "$1")" ]; }
no_sheet() { [ -z "$(sheet_windows "$1")" ]; }
multimedia_mapped() { grep -qE '/libQt6Multimedia(Widgets)?\.so' "/proc/$app/maps"; }
# seed <name> <file>: a video drop of the user holding the file; prints its slug.
seed() {
  node -e '
    const [api, uid, name, file] = process.argv.slice(1);
    fetch(api + "/__test/items", {method: "POST", headers: {"content-type": "application/json"},
      body: JSON.stringify({user_id: Number(uid), name, content_type: "video/mp4", action_type: "vi",
        uploaded: true, content_base64: require("fs").readFileSync(file).toString("base64")})})
      .then(r => r.json()).then(j => console.log(j.items[0].slug));' "$api" "$uid" "$1" "$2"
}
# open_fails <slug> <name> <label>: the drop's window opens on the placeholder
# and the alert says the editor could not open; OK closes it.
open_fails() {
  check "$3: the annotate command is handed over" timeout 20 "$kivra" "orvane://annotate/$1"
  check "$3: the editor window opens" wait_for 60 logged "[annotate] editor window shown for $2"
  check "$3: the movie is not in the trim editor" logged "[viewer] $2 cannot show in the trim editor: "
  local window
  window="$(editor_window "$2")"
  check "$3: the failure alert shows on the window (${window:-none})" wait_for 15 sheet_shown "${window:-none}"
  shot "video_editor_module_$3"
  click_ok "$(sheet_windows "$window" | head -n 1)"
  check "$3: the alert closes" wait_for 10 no_sheet "$window"
  check "$3: kivra keeps running" kill -0 "$app"
  check "$3: Qt Multimedia is not mapped" sh -c "! grep -qE '/libQt6Multimedia(Widgets)?\.so' /proc/$app/maps"
}

ffmpeg -v error -f lavfi -i testsrc=size=320x180:rate=25 -f lavfi -i sine=frequency=440 -t 2 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$work/clip.mp4"
first="$(seed first.mp4 "$work/clip.mp4")"
second="$(seed second.mp4 "$work/clip.mp4")"
third="$(seed third.mp4 "$work/clip.mp4")"
check "three video drops ($first $second $third)" test -n "$first" -a -n "$second" -a -n "$third"

check "kivra starts" start_app
sign_in_by_address
# A command for a drop still downloading only says it is ready to open; the
# drops list fetches the newest drops' files after the sign-in.
for name in first second third; do
  check "the drops list has downloaded $name.mp4" wait_for 60 logged "[Cache] Finished caching $name.mp4"
done
check "no part of Qt Multimedia is mapped at start" sh -c "! grep -qE '/libQt6Multimedia(Widgets)?\.so' /proc/$app/maps"

open_fails "$first" first.mp4 missing
check "the log names the missing module" \
  logged "[video editor] the video editor module could not be loaded: $bin/kivra_videoeditor.so: not found"

# The start of the real module, as a download cut short: not a loadable library.
head -c 4096 "$module" >"$bin/kivra_videoeditor.so"
open_fails "$second" second.mp4 damaged
check "the log gives the loader's reason" sh -c "grep -F '[video editor] the video editor module could not be loaded: $bin/kivra_videoeditor.so: ' '$logs'/kivra-*.log | grep -vqF '$bin/kivra_videoeditor.so: not found'"

cp "$module" "$bin/kivra_videoeditor.so"
check "with the module, the annotate command is handed over" timeout 20 "$kivra" "orvane://annotate/$third"
check "the module is loaded from the test's folder" wait_for 60 \
  logged "[video editor] video editor module loaded from $bin/kivra_videoeditor.so"
check "the editor window opens for the third drop" wait_for 60 logged "[annotate] editor window shown for third.mp4"
check "the movie is in the trim editor" sh -c "! grep -qsF '[viewer] third.mp4 cannot show in the trim editor' '$logs'/kivra-*.log"
check "Qt Multimedia is mapped now" multimedia_mapped
sleep 2
check "no alert comes up" no_sheet "$(editor_window third.mp4)"
shot video_editor_module_loaded
check "kivra stops" stop_app
check_exit_code

if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; grep -v '^ *\*\|^$' "$work/stderr" | tail -40
  echo "--- logs"; cat "$logs"/kivra-*.log | grep -iE "video|viewer|annotate|Cache" | tail -40
  exit 1
fi
echo "PASS"
