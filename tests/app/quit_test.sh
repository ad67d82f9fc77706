#!/usr/bin/env bash
# How fast kivra ends on SIGTERM, under Xvfb with a D-Bus session and an
# account of the local service: within 1 s with no upload running (right after
# signing in, in a run that restores the account, and when the keyring stops
# answering as it does while its unlock prompt waits), and within 5 s while an
# upload runs, whether the service still answers or has stopped answering.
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

# quit_within <milliseconds> <what>: SIGTERM, then the time until the process
# is gone; a kivra still there after 20 s is killed.
quit_within() {
  local limit=$1 what=$2 start end code
  start=$(date +%s%N)
  kill -TERM "$app"
  for _ in $(seq 2000); do kill -0 "$app" 2>/dev/null || break; sleep 0.01; done
  end=$(date +%s%N)
  kill -0 "$app" 2>/dev/null && kill -9 "$app"
  wait "$app"; code=$?
  app=""
  local took=$(( (end - start) / 1000000 ))
  check "$what: kivra ends within $limit ms of SIGTERM (took $took ms)" test "$took" -le "$limit"
  check "$what: kivra exits with 0 (was $code)" test "$code" -eq 0
}

# Signing in: no account, so the sign-in page opens and the tokens come back.
check "kivra starts" start_app
sign_in_by_address
sleep 2
quit_within 1000 "right after signing in"

# A run that restores the account and has settled.
rm -f "$logs"/kivra-*.log
check "kivra starts with the account" start_app
check "the account is restored" wait_for 10 logged "[Account] restored the account of user $uid"
sleep 3
quit_within 1000 "signed in, no upload"

# The same with a keyring that takes every call and never answers, from the
# moment the run has settled: quitting must not wait on it.
rm -f "$logs"/kivra-*.log
check "kivra starts with the account again" start_app
check "the account is refreshed" wait_for 10 logged "[api] 200 - account"
sleep 2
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
  exit 1
fi
