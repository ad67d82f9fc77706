#!/usr/bin/env bash
# A whole session under Xvfb against the local service: kivra starts with no
# account and opens the sign-in page; the browser's "orvane://auth" address,
# handed over by a second kivra, signs in; after a restart the account comes
# back from the settings and the token file; each of the ten URL commands is
# taken; "logout" signs out; SIGTERM ends it cleanly.
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
kivra="$1"
begin_test service

start_with_new_user

# First run: no account, so the sign-in page opens; the browser hands the tokens back.
check "kivra starts" start_app
check "the sign-in page opens without an account" wait_for 15 logged "[login] loading the sign-in page"
check "the sign-in screen comes from its module" logged "[login] sign-in module loaded from"
check "a second kivra hands the sign-in address over" timeout 20 "$kivra" "orvane://auth?token=$token&refresh_token=$refresh"
check "the sign-in succeeds" wait_for 15 logged "[URL scheme command] Login success."
sleep 1
stop_app; check_exit_code

# Second run: the account comes back.
rm -f "$logs"/kivra-*.log
check "kivra starts again" start_app
check "the account is restored" logged "[Account] restored the account of user $uid"
check "no sign-in page this time" sh -c "sleep 3; ! grep -qs 'loading the sign-in page' '$logs'/kivra-*.log"
check "the web engine is not loaded while no sign-in screen was opened" sh -c "! grep -qs libQt6WebEngineCore /proc/$app/maps"

# The ten URL commands.
while IFS='|' read -r address expected; do
  timeout 20 "$kivra" "$address" >/dev/null 2>&1
  check "$address is taken" wait_for 10 logged "$expected"
done <<'TABLE'
orvane://flyout|[URL scheme command] Open Window
orvane://uploadFromPasteboard|[URL scheme command] Upload from pasteboard.
orvane://screenshot|[URL scheme command] Take screenshot.
orvane://screen_recording|[URL scheme command] Record screen.
orvane://annotate|[URL scheme command] Annotate.
orvane://record_webcam|[URL scheme command] Record webcam.
orvane://auth?token=elsewhere|[URL scheme command] Sign-in link ignored: no sign-in is pending.
orvane://file/some%20drop.png|[annotate] the drop named some drop.png is asked for
orvane://preferences|[menu] settings shown at pane pro
orvane://createBookmark?url=x|[URL scheme command] Not found: orvane://createbookmark
orvane://logout|[Account] removeAccount
TABLE
stop_app; check_exit_code

if [ "$failures" -ne 0 ]; then
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -60
  exit 1
fi
