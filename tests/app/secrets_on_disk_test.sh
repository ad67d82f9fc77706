#!/usr/bin/env bash
# No secret of the user's is left on disk in the clear, under Xvfb against the
# local service answering as a service that lets clients keep its answers
# does (Cache-Control "max-age=0, private, must-revalidate", not "no-store"):
# the user signs in by typing the e-mail address and password into the sign-in
# page, uploads a file and looks at it in the drops list, signs out, signs in
# again through the browser's address with a token and a refresh token, looks
# at the list again and quits. Then no file under the home folder, the cache,
# config, data, state and runtime folders or the temporary folder holds the
# password, the token, the refresh token or an account answer (whose "jwt" is
# the token), byte for byte; and the web cache folder is private to the user.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
in_own_dbus_session "$@"
kivra="$1"
notifier="$2"
begin_test server service

make_home
start_xvfb
logs="$XDG_STATE_HOME/Kivra/Logs"
start_notifier
start_local_service
password="a secret of eleven words"
new_user "{\"password\": \"$password\"}"
email="$(user_field email)"
node -e '
  fetch(process.argv[1] + "/__test/cache-control", {method: "PUT", headers: {"content-type": "application/json"},
    body: JSON.stringify({value: "max-age=0, private, must-revalidate"})})
    .then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1));' "$api" ||
  { echo "FAILED: the service does not let its answers be kept"; exit 1; }

sign_in_window() { xdotool search --onlyvisible --name '^Sign in to Kivra$' 2>/dev/null | head -n 1; }
# use_the_drops_list <n>: the drops of the <n>th sign-in load and the list shows them.
use_the_drops_list() {
  check "the drops load" wait_for 30 sh -c \
    "[ \$(cat '$logs'/kivra-*.log | grep -cF '[main window] the drops have loaded') -ge $1 ]"
  sleep 1
  shown || click_status_item
  check "the window shows" wait_for 10 shown
  check "the list shows the drop" wait_for 10 logged "[main window] the drops list is shown"
  shot "list-$1"
}

check "kivra starts" start_app
check "the sign-in page loads" wait_for 30 logged "[login] the sign-in page loaded"
sign_in_window_shown() { [ -n "$(sign_in_window)" ]; }
check "the sign-in window is shown" wait_for 10 sign_in_window_shown
type_into_sign_in_page "$email" "$password"
check "the password signs in" wait_for 20 logged "[URL scheme command] Login success."
check "the account is read" wait_for 15 logged "[api] 200 - account"

printf 'kept in the list\n' >"$work/notes.txt"
check "a file is handed to kivra" timeout 20 "$kivra" "$work/notes.txt"
check "it is uploaded" wait_for 30 has_drops 1
use_the_drops_list 1

check "signing out" timeout 20 "$kivra" orvane://logout
check "signed out" wait_for 10 logged "[statusitem] signed out: error icon"
check "the address signs in" timeout 20 "$kivra" "orvane://auth?token=$token&refresh_token=$refresh"
check "signed in again" wait_for 15 sh -c "[ \$(cat '$logs'/kivra-*.log | grep -cF '[URL scheme command] Login success.') -ge 2 ]"
check "the account is read again" wait_for 15 sh -c "[ \$(cat '$logs'/kivra-*.log | grep -cF '[api] 200 - account') -ge 2 ]"
use_the_drops_list 2
stop_app
check_exit_code

# holding <bytes>: the files that hold them, anywhere the user's files are.
holding() {
  grep -rlsF -D skip -- "$1" "$HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" \
    "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
}
nothing_holds() { # <what> <bytes>
  local found
  found="$(holding "$2")"
  [ -z "$found" ] || { echo "$1 found in:"; echo "$found" | sed 's/^/  /'; return 1; }
}
check "no file holds the password" nothing_holds "the password" "$password"
check "no file holds the token" nothing_holds "the token" "$token"
check "no file holds the refresh token" nothing_holds "the refresh token" "$refresh"
check "no file holds an account answer" nothing_holds "an account answer" '"jwt"'
cache="$XDG_CACHE_HOME/com.halvex.OrvaneMacOSX/webcache"
check "the web cache folder is there" test -d "$cache"
check "the web cache folder is the user's only" test "$(stat -c %a "$cache")" = 700

[ -n "${KIVRA_TEST_SHOTS:-}" ] && cp "$work"/*.png "$KIVRA_TEST_SHOTS"/ 2>/dev/null
if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
