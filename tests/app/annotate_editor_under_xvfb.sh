#!/usr/bin/env bash
# The annotation editor end to end under Xvfb with a D-Bus session, the tests'
# notification server and the local service: the annotate shortcut and a
# dragged area open the editor on the capture; after an arrow and a pasted text,
# Share (Ctrl+S) stores a drop holding the exported file byte for byte, the
# export goes, and the link is on the clipboard; the window then closes (close after saving,
# the default) or stays with "Share" again (setting off).
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
begin_test other server service

make_home
# A temporary folder of its own: other tests running beside this one write
# their pictures under the shared one.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_notifier
start_local_service
set_default uploadFullResolutionImages true
new_user

last_drop() { drops --action | tail -n 1; }
editor_shown() { [ "$(count_logged '[annotate] editor window shown for')" -ge "$1" ]; }
editor_closed() { [ "$(count_logged '[annotate] editor window closed for')" -ge "$1" ]; }
# The exported pictures in the private temporary folder: an export goes once
# its upload is stored, so a watcher keeps a copy of each as it appears.
exports_now() { find "$TMPDIR" -path '*kivra-*' -path '*exports*' -name '*.png' -newer "$work/marker" 2>/dev/null; }
watch_exports() {
  mkdir -p "$work/seen"
  while :; do
    exports_now | while IFS= read -r f; do [ -e "$work/seen/$(basename "$f")" ] || cp "$f" "$work/seen/" 2>/dev/null; done
    sleep 0.02
  done
}
newest_export() { ls -t "$work/seen"/*.png 2>/dev/null | head -n 1; }
no_exports_left() { [ -z "$(exports_now)" ]; }

# round <n-th editor> <n-th drop> <close after save>
round() {
  local shown="$1" count="$2" closing="$3"
  xdotool key --clearmodifiers super+shift+a
  check "the annotate shortcut opens the overlay ($closing)" wait_for 10 overlay_shown "$shown"
  sleep 0.4
  drag 200 160 680 520
  check "the editor opens on the capture ($closing)" wait_for 20 editor_shown "$shown"
  sleep 1
  local window; window="$(cat "$logs"/kivra-*.log | grep '\[annotate\] editor window shown for' | tail -n 1 | grep -o '0x[0-9a-f]*' | tail -n 1)"
  check "the editor's window is on the screen ($closing: $window)" wait_for 10 viewable "${window:-none}"
  [ -n "$window" ] || return 1
  read -r wx wy ww wh <<<"$(window_geometry "$window")"
  local cx=$((wx + ww / 2)) cy=$((wy + wh / 2))
  # The arrow: the tool picker starts on the arrow.
  drag $((cx - 80)) $((cy - 40)) $((cx + 40)) $((cy + 30))
  check "the arrow is drawn ($closing)" wait_for 10 logged "[annotate] graphics 1"
  sleep 0.5
  # The text: pasted text becomes a text graphic.
  printf 'Kivra' | xclip -selection clipboard
  sleep 0.3
  xdotool key --clearmodifiers ctrl+v
  check "the text is pasted as a graphic ($closing)" wait_for 10 logged "[annotate] graphics 2"
  sleep 0.3
  # Nothing selected (a click beside the graphics): Share uploads rather
  # than copying the selected graphics.
  xdotool mousemove $((cx + 150)) $((cy - 100)) click 1
  sleep 0.5
  touch "$work/marker"
  rm -rf "$work/seen"
  watch_exports &
  local watcher=$!
  sleep 1
  xdotool key --clearmodifiers ctrl+s
  check "Share stores a drop ($closing)" wait_for 30 has_drops "$count"
  local line link export; line="$(last_drop)"; link="${line##* }"
  check "the drop is an annotated picture, action as ($line)" test "${line%% *}" = "as"
  check "its link is on the clipboard ($closing)" wait_for 15 clipboard_is "$link"
  export="$(newest_export)"
  save_last_drop "$work/stored-$count.png"
  check "the stored drop equals the export ($export)" cmp -s "$export" "$work/stored-$count.png"
  kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null
  check "no export is left once it is stored ($closing)" wait_for 15 no_exports_left
  if [ "$closing" = close ]; then
    check "the window closes after saving" wait_for 15 editor_closed "$shown"
  else
    sleep 3
    check "the window stays open" viewable "$window"
    check "the window did not close" sh -c "! grep -qsF '[annotate] editor window closed' '$logs'/kivra-*.log"
    check "the button shows Share again" wait_for 10 logged "[annotate] saved, status 0"
  fi
}

check "kivra starts" start_app
sign_in_by_address
sleep 1.5
round 1 1 close
stop_app

set_default closeWindowOnAnnotationSave false
rm -f "$logs"/kivra-*.log
check "kivra starts again" start_app
sleep 1.5
round 1 2 open
stop_app

if [ "$failures" -ne 0 ]; then
  echo "--- drops"; drops --action; echo "--- notices"; cat "$work/notices"
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -80
  exit 1
fi
