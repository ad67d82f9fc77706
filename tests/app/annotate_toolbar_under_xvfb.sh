#!/usr/bin/env bash
# The editor window's own controls on a picture drop under Xvfb with the local
# service, clicked and pressed as a user does: the "T" key picks the text
# tool, a single click places a text that takes the typing and Escape ends it;
# the top bar's Save uploads the picture with its drawings into the drop and
# copies its link; Ctrl+S (File > Save) does the same after a further drawing;
# the "More" button opens the drop's actions. Screenshots go to
# $KIVRA_TEST_SHOTS when set.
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

stored_differs() { save_last_drop "$work/now.png" && ! cmp -s "$1" "$work/now.png"; }
width_of() { identify -format '%w' "$1" 2>/dev/null; }

ffmpeg -v error -f lavfi -i testsrc=size=800x500 -frames:v 1 "$work/pic.png"
slug="$(seed pic.png image/png as "$work/pic.png")"
check "the picture is a drop of the service ($slug)" test -n "$slug"

check "kivra starts" start_app
sign_in_by_address
# A command for a drop still downloading only says, once it is here, that it
# is ready to open; the drops list fetches the newest drops' files after the
# sign-in, so the command waits for that.
check "the drops list has downloaded the picture" wait_for 60 logged "[Cache] Finished caching pic.png"
check "the annotate command is handed over" timeout 20 "$kivra" "orvane://annotate/$slug"
check "the editor window opens for the picture" wait_for 30 logged "[annotate] editor window shown for pic.png"
sleep 2
window="$(grep -h '\[annotate\] editor window shown for pic.png' "$logs"/kivra-*.log | tail -n 1 | grep -o '0x[0-9a-f]*' | tail -n 1)"
check "the window is on the screen (${window:-none})" wait_for 10 viewable "${window:-none}"
read -r wx wy ww wh <<<"$(window_geometry "$window")"
shot toolbar-opened
cx=$((wx + ww / 2)) cy=$((wy + wh / 2))

# The text tool by its letter; one click places the text, typing fills it.
# The canvas takes the keys once clicked; typing within 3 s of a click with
# the arrow tool would label the arrow, so the letter comes later.
xdotool mousemove $((cx + 200)) $((cy + 120)) click 1
sleep 3.5
xdotool key --clearmodifiers t
check "the text tool is picked by its key" wait_for 10 logged "[annotate] tool picked by its key: Text"
xdotool mousemove $((cx - 150)) $((cy - 80)) click 1
check "the click places a text" wait_for 10 logged "[annotate] graphics 1"
xdotool type --delay 60 Kivra
sleep 0.5
shot toolbar-text-typed
xdotool key --clearmodifiers Escape
check "a click of the text tool places a text" wait_for 10 logged "[annotate] graphics 1"
check "Escape ends the typing" wait_for 10 logged "[annotate] text editing ended by Escape"
# Typing now goes nowhere: the text stays one graphic.
xdotool type --delay 60 zz
sleep 1
check "the ended text takes no more typing" sh -c "! grep -qsF '[annotate] graphics 2' '$logs'/kivra-*.log"
shot toolbar-text-ended

# The top bar's Save (from the window's right edge).
save_last_drop "$work/before.png"
xdotool mousemove $((wx + ww - 129)) $((wy + 40)) click 1
check "Save stores the annotated picture in the drop" wait_for 30 stored_differs "$work/before.png"
link="$(drops | tail -n 1)"; link="${link##* }"
check "Save copies the drop's link ($link)" wait_for 15 clipboard_is "$link"
# Read again until the whole stored picture is there (the object may still be
# being written when it first differs).
stored_width_is() { save_last_drop "$work/now.png" && [ "$(width_of "$work/now.png")" = "$1" ]; }
check "the stored picture has the picture's width" wait_for 15 stored_width_is 800
cp "$work/now.png" "$work/saved.png"
shot toolbar-saved

# A rectangle by its letter (the Save click left the keys with the
# canvas), then Ctrl+S.
xdotool key --clearmodifiers r
check "the rectangle tool is picked by its key" wait_for 10 logged "[annotate] tool picked by its key: Rectangle"
drag $((cx + 60)) $((cy + 20)) $((cx + 160)) $((cy + 90))
check "the rectangle is drawn" wait_for 10 logged "[annotate] graphics 2"
xdotool key --clearmodifiers ctrl+s
check "Ctrl+S stores the new drawing" wait_for 30 stored_differs "$work/saved.png"

# "More" opens the drop's actions: a menu window more on the screen.
# A window that was not there before the click (a notice that goes meanwhile
# does not hide it, as a count of windows would).
kivra_windows() { xdotool search --onlyvisible --class kivra 2>/dev/null | sort; }
before="$(kivra_windows)"
xdotool mousemove $((wx + ww - 28)) $((wy + 40)) click 1
more_open() { comm -13 <(echo "$before") <(kivra_windows) | grep -q .; }
check "More opens its menu" wait_for 10 more_open
shot toolbar-more
xdotool key --clearmodifiers Escape

if [ "$failures" -ne 0 ]; then
  echo "--- notices"; cat "$work/notices"
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -80
  exit 1
fi
