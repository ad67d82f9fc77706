#!/usr/bin/env bash
# How fast kivra ends on SIGTERM, under Xvfb with a D-Bus session and an
# account of the local service: its own work is done within 1 s with no upload
# running (right after signing in, in a run that restores the account, and when
# the keyring stops answering as it does while its unlock prompt waits), and
# within 5 s while an upload runs, whether the service still answers or has
# stopped answering. The libraries' teardown that follows (the web engine
# ending its helper processes) may take longer on a loaded machine; the process
# must be gone within 20 s, with exit code 0.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
kivra="$1"
silent_keyring="$2"
begin_test keyring service

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_local_service
new_user '{"plan_code": "pro"}'

# cpu_wait <pid>: how long (ns) the process's main thread has waited for a CPU
# while it was ready to run (the second field of its schedstat).
cpu_wait() {
  local stat
  stat="$(cat "/proc/$1/schedstat" 2>/dev/null)" || return 1
  stat="${stat#* }"
  echo "${stat%% *}"
}
# descendants <pid>: its children and theirs (the web engine's helpers).
descendants() {
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do echo "$child"; descendants "$child"; done
}
# sample_cpu_wait <pid> <file>: until the process has gone, adds to the file a
# line "<time in ns> <wait in ns>": how long the main thread of it or of one of
# its descendants has waited for a CPU since the first look at it, the longest
# of these (their waits may overlap); each process counts with the last figure
# read from it. The first line is written at the first look.
sample_cpu_wait() {
  local -A first last
  local pid wait longest
  while [ -r "/proc/$1/schedstat" ]; do
    for pid in "$1" $(descendants "$1"); do
      wait="$(cpu_wait "$pid")" || continue
      [ -n "${first[$pid]:-}" ] || first[$pid]=$wait
      last[$pid]=$wait
    done
    longest=0
    for pid in "${!last[@]}"; do
      wait=$(( last[$pid] - first[$pid] ))
      [ "$wait" -gt "$longest" ] && longest=$wait
    done
    echo "$(date +%s%N) $longest" >>"$2"
    sleep 0.01
  done
}

# log_time <text>: the time (ms since the epoch) of the last line of kivra's
# log that holds the text; fails when there is none.
log_time() {
  local line
  line="$(cat "$logs"/kivra-*.log 2>/dev/null | grep -F -- "$1" | tail -n 1)"
  [ -n "$line" ] || return 1
  date -d "${line:0:23}" +%s%3N
}

# quit_within <milliseconds> <what>: SIGTERM, then kivra's own part of the
# quit, from the signal to its last line ("[launch] ended", once its delegate
# and windows are gone), must take at most the limit, less the time its threads
# were ready to run but waited for a CPU that a busy machine gave to others
# (what kivra does and waits for stays counted, and the limit is the same on
# any machine). The whole process must be gone within 20 s of the signal (else
# it is killed) and exit with 0.
quit_within() {
  local limit=$1 what=$2 start end code timer sampler waited took gone signalled ended own
  rm -f "$work/cpu_wait"
  sample_cpu_wait "$app" "$work/cpu_wait" &
  sampler=$!
  wait_for 10 test -s "$work/cpu_wait"
  sleep 20 &
  timer=$!
  start=$(date +%s%N)
  kill -TERM "$app"
  wait -n -p gone "$app" "$timer"
  code=$?
  end=$(date +%s%N)
  if [ "$gone" = "$timer" ]; then
    kill -9 "$app"; wait "$app"; code=$?
  else
    kill "$timer"; wait "$timer"
  fi 2>/dev/null
  wait "$sampler"
  app=""
  took=$(( (end - start) / 1000000 ))
  signalled="$(log_time "[launch] quitting on signal 15")" && ended="$(log_time "[launch] ended")" ||
    { check "$what: kivra logged the signal and its end" false; return; }
  # The CPU wait between the signal and the last line (the samples nearest them).
  waited=$(awk -v from="$signalled" -v to="$ended" '
    $1 / 1000000 <= from { first = $2 } $1 / 1000000 <= to + 10 { last = $2 }
    END { print int((last - first) / 1000000) }' "$work/cpu_wait")
  own=$(( ended - signalled ))
  check "$what: kivra's own quit takes at most $limit ms (took $own ms, $waited ms of them waiting for a CPU; gone after $took ms)" \
    test $(( own - waited )) -le "$limit"
  check "$what: kivra is gone within 20 s and exits with 0 (was $code)" test "$code" -eq 0
}

# settled: the run has reached its last step, the push channel of the user.
settled() { wait_for 30 logged "[pusher] subscribed to private-user-$uid"; }

# Signing in: no account, so the sign-in page opens and the tokens come back.
check "kivra starts" start_app
sign_in_by_address
check "the signed-in run settles" settled
quit_within 1000 "right after signing in"

# A run that restores the account and has settled.
rm -f "$logs"/kivra-*.log
check "kivra starts with the account" start_app
check "the account is restored" wait_for 30 logged "[Account] restored the account of user $uid"
check "the restored run settles" settled
quit_within 1000 "signed in, no upload"

# The same with a keyring that takes every call and never answers, from the
# moment the run has settled: quitting must not wait on it.
rm -f "$logs"/kivra-*.log
check "kivra starts with the account again" start_app
check "the account is refreshed" wait_for 30 logged "[api] 200 - account"
check "the refreshed run settles" settled
# It ends when its standard input, a pipe this shell holds, closes.
exec {keyring_input}> >(exec "$silent_keyring" >"$work/keyring.out" 2>&1)
keyring=$!
check "the silent keyring owns the Secret Service's name" wait_for 20 grep -qs ready "$work/keyring.out"
quit_within 1000 "signed in, the keyring not answering"
exec {keyring_input}>&-
end_process "$keyring"; keyring=""

# A file large enough to still be on its way when the signal comes. In the
# second case the service is stopped (SIGSTOP) once the object store has
# taken the first bytes: the upload and the deletion of its drop then hang.
big="$work/big recording.mov"
head -c $((600 * 1024 * 1024)) /dev/zero >"$big"
stored_bytes() { du -sb "$work/service/s3" 2>/dev/null | cut -f1; }
before=$(stored_bytes)
taking_bytes() { [ "$(stored_bytes)" -gt $((before + 1024 * 1024)) ]; }

upload_case() { # <what> <stop the service: yes|no>
  rm -f "$logs"/kivra-*.log
  check "$1: kivra starts" start_app
  check "$1: the file is handed over" timeout 20 "$kivra" "$big"
  check "$1: the upload of the opened file starts" wait_for 20 logged "[open files] uploading 1 opened file(s)"
  check "$1: the object store takes its first bytes" wait_for 30 taking_bytes
  [ "$2" = yes ] && kill -STOP "$service"
  quit_within 5000 "$1"
  check "$1: the upload was still running at the signal" logged "[launch] cancelling the running uploads before quitting"
  [ "$2" = yes ] && kill -CONT "$service"
  before=$(stored_bytes)
}
upload_case "an upload running" no
upload_case "an upload running, the service not answering" yes

if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  echo "--- service"; tail -30 "$work/service.log"
  exit 1
fi
