#!/usr/bin/env bash
# Another program's clipboard entry under the graphics' own type, pasted into
# the editor with Ctrl+V as a user would: entries whose shared arrays once
# expanded to millions of values per archive (the 216-byte archive alone, and
# listed 10,000 times, once an hour's work on the main thread) are refused at
# once with the reason logged, and the editor goes on answering: text pasted
# next becomes a graphic within seconds.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
inputs="$(cd "$(dirname "$0")/../fuzz/regressions/pasteboard" && pwd)"
begin_test other server service serving

make_home
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_notifier
start_local_service
new_user

editor_shown() { [ "$(count_logged '[annotate] editor window shown for')" -ge 1 ]; }
refusals() { count_logged '[annotate] paste refused: graphic 0: a collection is referenced twice'; }
refused() { [ "$(refusals)" -ge "$1" ]; }
# offer <type> <file>: the file on the clipboard under the type, as another program's.
offer() {
  [ -z "$serving" ] || { kill "$serving" 2>/dev/null; wait "$serving" 2>/dev/null; }
  xclip -quiet -selection clipboard -t "$1" -i "$2" >/dev/null 2>&1 &
  serving=$!
  sleep 0.3
}

check "kivra starts" start_app
sign_in_by_address
sleep 1.5
xdotool key --clearmodifiers super+shift+a
check "the annotate shortcut opens the overlay" wait_for 10 overlay_shown 1
sleep 0.4
drag 200 160 680 520
check "the editor opens on the capture" wait_for 20 editor_shown
sleep 1

pasted=0
for entry in shared-arrays-entry.bplist shared-arrays-10000.bplist; do
  before="$(refusals)"
  offer application/x-kivra-annotation-graphics "$inputs/$entry"
  xdotool key --clearmodifiers ctrl+v
  check "the entry $entry is refused, the reason logged" wait_for 5 refused $((before + 1))
  # The editor still answers: pasted text becomes a graphic at once.
  pasted=$((pasted + 1))
  printf 'still here %s' "$pasted" >"$work/text"
  offer UTF8_STRING "$work/text"
  xdotool key --clearmodifiers ctrl+v
  check "the editor answers the next paste ($entry)" wait_for 5 logged "[annotate] graphics $pasted"
done
shot paste-refused
stop_app

if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
