#!/usr/bin/env bash
# Measures, under Xvfb against the local service, how long kivra takes to show
# its status item and to restore a stored account, and 5 s later at idle: its
# resident memory, threads, mapped shared libraries and whether any of the
# media libraries (libav*) is mapped. The media libraries load with the media
# module at the first recording or video edit: the script checks that no
# libav* or libsw* library is mapped in any run and says so ("FAILED: …" with
# their names when one is). Then, in the same run, the resident
# memory of Flameshot's tray daemon 5 s after its start (the peer; installed
# here only) and the ratio, and a minimal Qt 6 tray program's (the floor of
# this toolkit) when it is built. Not a test: it prints numbers.
# With KIVRA_BENCH_THREADS set, each run's line also names its threads at idle
# ("2 x Thread (pooled)" for two of one name), most frequent first.
# Usage: tools/bench/startup.sh [path/to/kivra] [runs]
set -euo pipefail
# A desktop session has its own bus; without one every start would first
# spawn a bus of its own, which no user pays for.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- "$0" "$@"
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
kivra="${1:-$root/build/source/kivra}"
runs="${2:-5}"
work="$(mktemp -d)"
. "$root/tests/app/xvfb.sh"
. "$root/tests/app/service.sh"
. "$root/tools/bench/bench_common.sh"
service=""
trap 'set +e; stop_xvfb; [ -n "$service" ] && kill "$service" 2>/dev/null; unmount_portal; rm -rf "$work"' EXIT
start_xvfb
make_home
bus_uses_home
logs="$XDG_STATE_HOME/Kivra/Logs"
ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

# The local service and a signed-in account, set up through one sign-in.
sign_in_once "$kivra"

for run in $(seq "$runs"); do
  rm -f "$logs"/kivra-*.log
  t0=$(date +%s%N)
  "$kivra" >/dev/null 2>&1 &
  app=$!
  until grep -qs 'status item shown' "$logs"/kivra-*.log; do sleep 0.002; done
  ready=$(ms "$t0")
  until grep -qs 'restored the account' "$logs"/kivra-*.log; do sleep 0.002; done
  account=$(ms "$t0")
  sleep 5
  rss_kb=$(awk '/VmRSS/ {print $2}' "/proc/$app/status")
  tasks=("/proc/$app/task/"*)
  threads=${#tasks[@]}
  thread_names=""
  if [ -n "${KIVRA_BENCH_THREADS:-}" ]; then
    thread_names=" ($(for t in "${tasks[@]}"; do cat "$t/comm" 2>/dev/null || echo '(ended)'; done |
      LC_ALL=C sort | uniq -c | LC_ALL=C sort -k1,1nr -k2 |
      awk '{ n = $1; sub(/^ *[0-9]+ /, ""); printf "%s%s%s", sep, (n > 1 ? n " x " : ""), $0; sep = ", " }'))"
  fi
  libraries=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$app/maps" | sort -u | wc -l)
  webengine=no
  grep -qs libQt6WebEngineCore "/proc/$app/maps" && webengine=yes
  media=$(awk '$6 ~ /\/libav[a-z]*\.so/ {print $6}' "/proc/$app/maps" | sort -u | wc -l)
  media_all=$(awk '$6 ~ /\/lib(av|sw)[a-z]*\.so/ || $6 ~ /\/kivra_media\.so/ {print $6}' "/proc/$app/maps" | sort -u)
  [ -n "$media_all" ] && echo "$media_all" >>"$work/media-mapped"
  kill -TERM "$app"; wait "$app" || true
  echo "$rss_kb" >>"$work/kivra-rss"
  printf 'run %d: status item in %d ms, account restored in %d ms, resident %.1f MB at idle, %d threads%s, %d shared libraries (%d libav*), web engine loaded: %s\n' \
    "$run" "$ready" "$account" "$(echo "$rss_kb" | awk '{print $1/1024}')" "$threads" "$thread_names" "$libraries" "$media" "$webengine"
done

if [ -s "$work/media-mapped" ]; then
  echo "FAILED: media libraries mapped before the first recording: $(sort -u "$work/media-mapped" | xargs -n1 basename | xargs)"
else
  echo "before the first recording: no libav*, libsw* or media module mapped in any run (checked in /proc/PID/maps)"
fi

# The floor: a Qt 6 tray program with nothing but a tray icon, its menu, a
# small window and one web socket (tray_floor_bench, built with the tests),
# measured the same way. What a tray program of this toolkit that keeps a
# connection to its service cannot go below.
floor="${KIVRA_TRAY_FLOOR:-$(dirname "$kivra")/../tests/tray_floor_bench}"
if [ -x "$floor" ]; then
  "$floor" >/dev/null 2>&1 &
  floor_pid=$!
  sleep 5
  floor_kb=$(awk '/VmRSS/ {print $2}' "/proc/$floor_pid/status" 2>/dev/null || echo 0)
  floor_libraries=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$floor_pid/maps" 2>/dev/null | sort -u | wc -l)
  kill "$floor_pid" 2>/dev/null; wait "$floor_pid" 2>/dev/null || true
  printf 'Qt 6 tray floor (tray icon, menu, small window, one web socket): resident %.1f MB at idle, %d shared libraries\n' \
    "$(echo "$floor_kb" | awk '{print $1/1024}')" "$floor_libraries"
  [ "${floor_kb:-0}" -gt 0 ] && printf 'ratio of idle memory (median of ours / the Qt 6 floor): %.2f (aim <= 1.10)\n' \
    "$(sort -n "$work/kivra-rss" | awk -v b="$floor_kb" '{a[NR]=$1} END {print a[int((NR+1)/2)] / b}')"
else
  echo "no Qt 6 tray floor row: build tray_floor_bench (a build with the tests) or name it in KIVRA_TRAY_FLOOR"
fi

# The peer: Flameshot's tray daemon, 5 s after its start, measured the same way.
if command -v flameshot >/dev/null || apt-get install -y flameshot >/dev/null 2>&1; then
  HOME="$work/flameshot-home" XDG_CONFIG_HOME="$work/flameshot-home/.config" flameshot >/dev/null 2>&1 &
  peer=$!
  sleep 5
  peer_kb=$(awk '/VmRSS/ {print $2}' "/proc/$peer/status" 2>/dev/null || echo 0)
  peer_threads=$(ls "/proc/$peer/task" 2>/dev/null | wc -l)
  peer_libraries=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$peer/maps" 2>/dev/null | sort -u | wc -l)
  kill "$peer" 2>/dev/null; wait "$peer" 2>/dev/null || true
  ours_kb=$(sort -n "$work/kivra-rss" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  printf 'flameshot daemon: resident %.1f MB at idle, %d threads, %d shared libraries\n' \
    "$(echo "$peer_kb" | awk '{print $1/1024}')" "$peer_threads" "$peer_libraries"
  [ "${peer_kb:-0}" -gt 0 ] && printf 'ratio of idle memory (median of ours / flameshot): %.2f\n' \
    "$(awk -v a="$ours_kb" -v b="$peer_kb" 'BEGIN { print a / b }')"
else
  echo "flameshot could not be installed: no peer row"
fi
