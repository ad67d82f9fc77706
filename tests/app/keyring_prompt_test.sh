#!/usr/bin/env bash
# A first sign-in on a session whose keyring does not exist yet, under Xvfb
# with a D-Bus session and the local service: the Secret Service asks the user
# to choose the new keyring's password, and the user takes 8 s over it. Kivra
# waits for the answer (it does not take the prompt away after its usual time
# limit for a call) and keeps the token file's key in the new keyring: no key
# file is written and no warning says the key went to one. A restart then
# finds the account with the key from the keyring.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
kivra="$1"
prompting_keyring="$2"
begin_test keyring service

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_local_service
new_user
key_file="$XDG_DATA_HOME/com.halvex.OrvaneMacOSX/session.key"

# It ends when its standard input, a pipe this shell holds, closes.
exec {keyring_input}> >(exec "$prompting_keyring" 8000 >"$work/keyring.out" 2>&1)
keyring=$!
check "the keyring owns the Secret Service's name" wait_for 20 grep -qs ready "$work/keyring.out"

check "kivra starts" start_app
sign_in_by_address
check "the token file's key is kept in the new keyring" wait_for 60 grep -qs '^stored ' "$work/keyring.out"
check "its prompt was not dismissed" sh -c "! grep -qs dismissed '$work/keyring.out'"
check "no key file was written" test ! -e "$key_file"
check "no warning of a key file" sh -c "! cat '$logs'/kivra-*.log | grep -qF 'No Secret Service keeps the token file key'"
stop_app

check "kivra starts again" start_app
check "the account is restored with the key from the keyring" wait_for 30 logged "[Account] restored the account of user $uid"
check "no key file after the restart" test ! -e "$key_file"
stop_app
exec {keyring_input}>&-
end_process "$keyring"; keyring=""

if [ "$failures" -ne 0 ]; then
  echo "--- keyring"; cat "$work/keyring.out"
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
