#!/usr/bin/env bash
# Benchmark (not a test), the Wayland leg of record.sh: on a headless sway
# with the real desktop portal, whose screen cast is the tests' stand-in
# playing kivra-test-pipewire-source (the whole 1280x800 screen, 30 frames a
# second, every frame different), a full-screen recording of some seconds by
# kivra itself (HD, started by the desktop's shortcut, stopped by it), against
#   gst-launch-1.0 pipewiresrc ! videoconvert
#     ! x264enc speed-preset=veryfast tune=zerolatency ! mp4mux
# (the engine's preset; every frame of the stream, as kivra's HD recording
# keeps them) of a screen cast of the same stream, through the same portal,
# in the same run, one after the other. Prints the CPU time (user + system) of
# kivra over its recording (from the shortcut to the finished file) and of
# gst-launch, the frames of each movie, and the ratio (aim <= 1.0).
# Usage: tools/bench/record_wayland.sh <build folder> [seconds, default 20]
set -uo pipefail
build="$(cd "${1:?build folder}" && pwd)"
seconds="${2:-20}"
. "$(dirname "$0")/../../tests/app/kivra.sh"
. "$root/tests/app/recording.sh"
. "$root/tests/app/wayland.sh"
in_own_dbus_session "$@"
fail() {
  echo "not measured: $*"
  cat "${logs:-/nonexistent}"/kivra-*.log 2>/dev/null | tail -30
  exit 1
}
cmake --build "$build" --target kivra kivra-test-notification-server kivra-test-portal kivra-test-pipewire-source \
  kivra-test-screen-cast-client kivra-test-pointer >/dev/null || fail "kivra or the Wayland test programs did not build in $build"
kivra="$build/source/kivra"
notifier="$build/tests/kivra-test-notification-server"
portal_standin="$build/tests/kivra-test-portal"
pipewire_source="$build/tests/kivra-test-pipewire-source"
cast_client="$build/tests/kivra-test-screen-cast-client"
pointer_tool="$build/tests/kivra-test-pointer"
begin_test server service

make_home
logs="$XDG_STATE_HOME/Kivra/Logs"
start_wayland_session GlobalShortcuts ScreenCast
# The desktop's pointer: kivra records the screen it is on.
start_pointer
start_notifier
start_local_service
set_default showCountDownInHDRecordings false
set_default recordScreenInHD true
set_default recordWithSound false
new_user

# cpu_seconds <pid>: its user + system time so far.
cpu_seconds() { awk -v tick="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / tick }' "/proc/$1/stat"; }
frames() { ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }

start_app || fail "kivra did not start"
sign_in_by_address >/dev/null
wait_for 20 logged "[shortcuts] the desktop bound" || fail "the desktop took no shortcuts"
# The main window the sign-in left open goes, as a user would send it away.
wait_for 3 hidden || press_portal_shortcut toggleWindowShortcut
wait_for 10 hidden || fail "the main window stays on the screen"
before="$(cpu_seconds "$app")"
press_portal_shortcut instantRecordingShortcut || fail "the desktop's shortcut was not pressed"
wait_for 40 recordings_started 1 || fail "kivra's recording did not start"
sleep "$seconds"
press_portal_shortcut recordScreenShortcut || fail "the desktop's stop shortcut was not pressed"
wait_for 60 recordings_finished 1 || fail "kivra's recording did not finish"
ours_cpu="$(awk -v a="$before" -v b="$(cpu_seconds "$app")" 'BEGIN { printf "%.2f", b - a }')"
ours_rss="$(awk '/VmHWM/ { print $2 }' "/proc/$app/status")"
wait_for 120 has_drops 1 && save_last_drop "$work/ours.mp4" || fail "kivra's recording was not uploaded"
stop_app

"$cast_client" --limit $((seconds + 60)) /usr/bin/time -f "%U %S %M" -o "$work/gst.time" \
  gst-launch-1.0 -q -e pipewiresrc fd={fd} path={node} num-buffers=$((seconds * 30)) ! videoconvert \
  ! x264enc speed-preset=veryfast tune=zerolatency ! mp4mux ! filesink location="$work/gst.mp4" >"$work/gst.log" 2>&1 || { cat "$work/gst.log"; fail "gst-launch did not record"; }
gst_cpu="$(awk '{ printf "%.2f", $1 + $2 }' "$work/gst.time")"
gst_rss="$(awk '{ print $3 }' "$work/gst.time")"
awk -v b="$gst_cpu" 'BEGIN { exit !(b > 0) }' || fail "no CPU time measured for gst-launch"

echo "== wayland: a full-screen PipeWire screen cast of 1280x800 at 30 frames a second, $seconds s"
echo "kivra: cpu ${ours_cpu} s over the recording, $(frames "$work/ours.mp4") frames, $(media_duration "$work/ours.mp4") s, peak ${ours_rss} kB (the whole application)"
echo "gst-launch: cpu ${gst_cpu} s, $(frames "$work/gst.mp4") frames, $(media_duration "$work/gst.mp4") s, peak ${gst_rss} kB"
awk -v a="$ours_cpu" -v b="$gst_cpu" 'BEGIN { printf "ratio kivra/gst-launch cpu: %.2f (aim <= 1.0)\n", a / b }'
