#!/usr/bin/env bash
# A self-update whose copy step fails, under Xvfb with the local service: Kivra
# installed into a folder of the test's own (its trust anchor and signer the
# test's, made with openssl), a signed security update offered by the service's
# feed, "Check For Updates" clicked; the running Kivra is ended, the copy of the
# new one fails (a cp that reports a full disk stands for it), and the installed
# Kivra runs again, says why, with every setting as it was.
#   update_failed_copy_test.sh <kivra> <build folder, fully built> <notification server>
# (the built kivra is not run: the installed copy is.)
set -uo pipefail
. "$(dirname "$0")/kivra.sh"
. "$root/tests/app/status_menu.sh"
in_own_dbus_session "$@"
build_dir="$2"
notifier="$3"
begin_test server service
keep_cores

start_with_new_user
start_notifier
settings="$XDG_CONFIG_HOME/Kivra/defaults.json"
prefix="$work/apps/Kivra"
check "kivra installs into the test's folder" \
  sh -c "cmake --install '$build_dir' --prefix '$prefix' >'$work/install.log' 2>&1"
kivra="$prefix/bin/kivra"

# The test's authority and signer take the place of the shipped ones.
keys="$work/keys"
mkdir -p "$keys"
make_keys() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/root.key" -out "$keys/root.pem" -days 30 \
    -subj "/CN=Test Update Root" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" &&
    openssl req -newkey rsa:2048 -nodes -keyout "$keys/signer.key" -out "$keys/signer.csr" \
      -subj "/CN=Test Kivra Signer" &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n' >"$keys/signer.ext" &&
    openssl x509 -req -in "$keys/signer.csr" -CA "$keys/root.pem" -CAkey "$keys/root.key" -CAcreateserial \
      -out "$keys/signer.pem" -days 30 -extfile "$keys/signer.ext" &&
    cp "$keys/root.pem" "$prefix/share/kivra/update-anchor.pem" &&
    cp "$keys/signer.pem" "$prefix/share/kivra/update-signer.pem"
}
check "the test's signing keys are made and installed" sh -c "$(declare -f make_keys); keys='$keys' prefix='$prefix' make_keys >'$work/keys.log' 2>&1"

# The update: one build newer than the installed one, a security release.
build="$("$kivra" --version | sed -E 's/.*\(([0-9]+)[^)]*\)$/\1/')"
next=$((build + 1))
mkdir -p "$work/new/Kivra/bin"
printf '#!/bin/sh\necho "the new copy started" >>"%s/new-copy-ran"\n' "$work" >"$work/new/Kivra/bin/kivra"
chmod +x "$work/new/Kivra/bin/kivra"
(cd "$work/new" && zip -qry "$work/Kivra.$next.zip" Kivra)
openssl cms -sign -binary -in "$work/Kivra.$next.zip" -signer "$keys/signer.pem" -inkey "$keys/signer.key" \
  -outform DER -out "$work/Kivra.$next.zip.sig"
publish() {
  node -e '
    const [api, path, file] = process.argv.slice(1);
    fetch(api + path, {method: "PUT", body: require("fs").readFileSync(file)}).then(r => process.exit(r.status === 204 ? 0 : 1), () => process.exit(1));' \
    "$api" "$1" "$2"
}
printf '<?xml version="1.0"?><rss version="2.0"><channel><item><title>Kivra security release</title><enclosure url="%s/updates/Kivra.%s.zip" length="1" type="application/zip" certOrg="Test Kivra Signer"/></item></channel></rss>' \
  "$api" "$next" >"$work/feed.xml"

# The copy step fails: the install's cp reports a full disk.
tools="$work/failing-tools"
mkdir -p "$tools"
printf '#!/bin/sh\necho "cp: no space left on device" >&2\nexit 1\n' >"$tools/cp"
chmod +x "$tools/cp"

set_default kivraPreviewTime 7
set_default recordingFolder '"/home/someone/Videos"'
PATH="$tools:$PATH" check "the installed kivra starts" start_app
sign_in_by_address
check "the account is saved" wait_for 15 sh -c "grep -q '\"accountv5\"' '$settings'"
# While the first drops load Kivra counts as busy and postpones an install.
check "the drops have loaded" wait_for 30 logged "[main window] the drops have loaded"
screenshot update_failed_copy_before
cp "$settings" "$work/settings-before.json"
old="$app"
# Offered only now: the launch's own check found nothing.
check "the launch's check found no update" logged "App updates deferred until"
check "the update is published" publish "/__test/updates/Kivra.$next.zip" "$work/Kivra.$next.zip"
check "its signature is published" publish "/__test/updates/Kivra.$next.zip.sig" "$work/Kivra.$next.zip.sig"
check "the feed offers it" publish /__test/update-feed "$work/feed.xml"

check "\"Check For Updates\" is clicked" click_menu_entry "Check For Updates"
check "the update is found" wait_for 30 logged "[updates] Found update, build $next"
screenshot update_failed_copy_found
ended_old() { ! kill -0 "$old" 2>/dev/null; }
check "the running kivra is ended for the install" wait_for 60 ended_old
check "it was the menu's check that found the update" \
  sh -c "grep -F -e '[updater] checking' -e '[updates] Found update' '$logs'/kivra-*.log | grep -B1 -F 'Found update, build $next' | head -n1 | grep -qF 'user-initiated: true'"
if ! ended_old; then
  # Still running: what follows would wait for it for ever.
  stop_app --kill
  echo "--- logs"; cat "$logs"/kivra-*.log | grep -E 'update|launch|status item|drops' | tail -40
  exit 1
fi
wait "$old" 2>/dev/null
app=""
ended_at=$(date +%s%N)
again() { pgrep -f "^$prefix/bin/kivra" | grep -vx "$old" | head -n1; }
check "kivra runs again" wait_for 60 sh -c "pgrep -f '^$prefix/bin/kivra' >/dev/null"
app="$(again)"
echo "back after $(( ($(date +%s%N) - ended_at) / 1000000 )) ms"
check "it is ready again" wait_for 40 sh -c "[ \$(cat '$logs'/kivra-*.log | grep -cF '[launch] ready') -ge 2 ]"
check "it says why the update was not installed" \
  wait_for 10 logged "[updates] the update could not be installed: copying the new copy failed"
check "a notice tells the user" wait_for 15 grep -qs 'Kivra could not be updated' "$work/notices"
check "the new copy never ran" test ! -e "$work/new-copy-ran"
check "the settings set aside for the update are put back" test ! -e "$settings.before-update"
same_settings() {
  node -e '
    const fs = require("fs");
    const before = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
    const after = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
    // The account as saved, less the expiry of the plan, which each start reads from the service anew.
    for (const d of [before, after]) if (d.accountv5 && d.accountv5.plan) delete d.accountv5.plan.expiration;
    const lost = Object.keys(before).filter(k => !(k in after));
    const changed = ["kivraPreviewTime", "recordingFolder", "accountv5", "shouldShowOnboarding"]
      .filter(k => JSON.stringify(before[k]) !== JSON.stringify(after[k]));
    for (const k of changed) console.log(k, JSON.stringify(before[k]), "=>", JSON.stringify(after[k]));
    if (lost.length || changed.length) { console.log("lost:", lost.join(","), "changed:", changed.join(",")); process.exit(1); }' \
    "$work/settings-before.json" "$settings"
}
check "every setting is as it was" same_settings
# It keeps running: the same update, offered again at this start, is not
# installed over and over.
installs() { [ "$(count_logged '[updates] Attempting update...')" -ge 2 ]; }
no_second_install() { ! wait_for 10 installs; }
check "it is not ended for a second attempt within 10 s" no_second_install
check "it still runs" kill -0 "$app"
screenshot update_failed_copy_after

check "kivra ends on SIGTERM" stop_app --kill
if [ "$failures" -ne 0 ]; then
  echo "--- install"; tail -5 "$work/install.log"; cat "$work/keys.log" | tail -3
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | grep -E 'update|launch' | tail -60
  echo "--- the install script"; find "$work" -name update-install.log -exec tail -20 {} \;
  core_stacks "$kivra"
  exit 1
fi
echo "a failed update copy: all checks passed"
