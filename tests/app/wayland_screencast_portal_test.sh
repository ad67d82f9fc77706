#!/usr/bin/env bash
# The screen casts of a Wayland test session, without Kivra: a program asks
# the real desktop portal for one (CreateSession, SelectSources, Start,
# OpenPipeWireRemote), the tests' stand-in backend answers with a
# kivra-test-pipewire-source node, WirePlumber links it, and GStreamer reads
# its frames through the portal's PipeWire remote. A remembered cast comes
# back from its restore token without asking; a refusal, the desktop closing
# the session and the stream ending early each end the cast, and nothing hangs.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$(dirname "$0")/wayland.sh"
in_own_dbus_session "$@"
portal_standin="$1"
pipewire_source="$2"
cast_client="$3"
begin_test client own_source
make_home
start_wayland_session ScreenCast

check "the portal offers screen casts" portal_answers ScreenCast

# cast <log> <client options and command...>: the client's whole run, its
# output in $work/<log>.
cast() {
  local log="$work/$1"; shift
  timeout 60 "$cast_client" "$@" >"$log" 2>"$log.err"
}
frames="$work/frames.rgb"
cast first --persist gst-launch-1.0 -q pipewiresrc fd={fd} path={node} num-buffers=30 \
  ! video/x-raw,format=BGRx ! videoconvert ! video/x-raw,format=RGB ! filesink location="$frames"
check "a cast runs to its end" [ $? = 0 ]
check "its stream is the whole 1280x800 screen" grep -q '^node [0-9]* size 1280x800$' "$work/first"
token="$(awk '/^restore_token/{print $2}' "$work/first")"
check "the portal gives a restore token" [ -n "$token" ]
python3 "$(dirname "$0")/../support/pipewire/read_test_frames.py" 1280 800 "$frames" >"$work/first.frames"
in_order() { # the frames were read, in order, each of the whole screen
  awk 'BEGIN{n=0; last=-1} !/^frame [0-9]+ at 0 0$/{exit 1} {if ($2 <= last) exit 1; last=$2; n++} END{exit !(n == 30)}' "$1"
}
check "GStreamer read 30 frames of the source's picture, in order" in_order "$work/first.frames"
check "the stand-in was asked for a monitor with the cursor embedded, to be remembered" \
  grep -q '^types=1 multiple=0 cursor_mode=2 persist_mode=2 restore=none$' <(screen_cast_selections)
check "and asked the user" grep -q 'screen cast asked' "$work/portal-standin.log"

cast again --persist --restore "$token" --cursor-mode 4 gst-launch-1.0 -q pipewiresrc fd={fd} path={node} \
  num-buffers=5 ! video/x-raw,format=BGRx ! fakesink
check "a cast from the restore token runs" [ $? = 0 ]
check "the stand-in got its restore data back" \
  grep -q '^types=1 multiple=0 cursor_mode=4 persist_mode=2 restore=screen-1$' <(screen_cast_selections)
check "and asked nothing" grep -q 'screen cast restored from screen-1 without asking' "$work/portal-standin.log"
check "the portal gives a token for the next time" grep -q '^restore_token .' "$work/again"

check "the stand-in is told to refuse" refuse_screen_cast true
cast refused gst-launch-1.0 -q pipewiresrc fd={fd} path={node} num-buffers=5 ! fakesink
check "a refused cast ends at Start, as the user cancelled" [ $? = 3 ]
check "with the portal's reason" grep -q '^Start: .*refused' "$work/refused"
refuse_screen_cast false

# A node the test made (640x400, ending by itself after 30 s): the stand-in
# answers with it.
"$pipewire_source" 640x400 --stop-after 30 >"$work/own-source" 2>&1 &
own_source=$!
check "the test's own source makes a node" wait_for 15 grep -q '^node [0-9]* serial [0-9]*$' "$work/own-source"
own_node="$(awk '/^node/{print $2}' "$work/own-source")"
check "the stand-in is told to use it" portal_control UseScreenCastNode "uint32 $own_node" 640 400
cast own gst-launch-1.0 -q pipewiresrc fd={fd} path={node} num-buffers=10 ! video/x-raw,format=BGRx \
  ! videoconvert ! video/x-raw,format=RGB ! filesink location="$work/own.rgb"
check "a cast of the test's node runs" [ $? = 0 ]
check "it is that node, at its size" grep -q "^node $own_node size 640x400$" "$work/own"
check "its frames are the source's, in order" sh -c \
  "python3 '$(dirname "$0")/../support/pipewire/read_test_frames.py' 640 400 '$work/own.rgb' | grep -c '^frame [0-9]* at 0 0$' | grep -qx 10"
portal_control UseScreenCastNode "uint32 0" 0 0 >/dev/null
kill -USR1 "$own_source"
check "SIGUSR1 ends the source's stream" wait_for 15 grep -q '^stopped$' "$work/own-source"
wait "$own_source"
check "and it exits 0" [ $? = 0 ]
own_source=""
check "--stop-after ends the stream by itself" sh -c \
  "timeout 20 '$pipewire_source' 64x64 --stop-after 1 | tail -n 1 | grep -qx stopped"

# flowing <log>: a cast whose frames flow (fakesink tells each) runs in the
# background, its client's pid in $client and its node in $node.
flowing() {
  "$cast_client" --limit 60 gst-launch-1.0 -v pipewiresrc fd={fd} path={node} \
    ! video/x-raw,format=BGRx ! fakesink sync=false silent=false >"$work/$1" 2>"$work/$1.err" &
  client=$!
  wait_for 30 grep -q 'last-message = chain' "$work/$1" || return 1
  node="$(awk '/^node/{print $2; exit}' "$work/$1")"
}
ended() { ! kill -0 "$client" 2>/dev/null; }
node_gone() { ! pw-cli ls Node 2>/dev/null | grep -q "^[[:space:]]*id $node,"; }

check "a cast runs until the desktop closes it" flowing closed
check "the stand-in closes the session" close_screen_cast
check "the program hears it and ends" wait_for 20 ended
check "having been told" grep -q '^session closed$' "$work/closed"
check "the stand-in's source goes with the session" wait_for 20 node_gone
end_process "$client"

check "a cast runs until its stream ends" flowing stopped
check "the stand-in ends the stream" stop_screen_cast_stream
check "its node leaves PipeWire" wait_for 20 node_gone
end_process "$client"
check "the session ends with its program" wait_for 20 grep -q "session .*cast_.* closed$" <(tail -n 1 "$work/portal-standin.log")

if [ "$failures" -ne 0 ]; then
  for f in first again refused own closed stopped; do
    echo "--- $f"; grep -v 'last-message = chain' "$work/$f" | tail -20; cat "$work/$f.err" 2>/dev/null
  done
  echo "--- stand-in"; cat "$work/portal-standin.log"; echo "--- portal"; tail -30 "$work/portal.log"
  echo "--- wireplumber"; tail -20 "$work/wireplumber.log"
  exit 1
fi
echo "wayland screen casts: all checks passed"
