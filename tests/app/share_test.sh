#!/usr/bin/env bash
# kivrashare end to end under Xvfb with a D-Bus session and the local service
# (its object store included), with Kivra running and with Kivra not running
# (kivrashare then starts it): one file arrives byte for byte, several files as
# one zip holding them, a text, an image from standard input; each ends in one
# drop with its link on the clipboard and its hand-over folder removed once
# uploaded, also when the service answers the started Kivra's account refresh
# late. A web link gives no drop and the "Not found" line with the
# command only, never the link. kivrashare ends about 1.5 s after handing over. Two shares of
# different files of one name, one right after the other, keep their own bytes.
set -uo pipefail
if [ -z "${KIVRA_SHARE_TEST_BUS:-}" ]; then
  KIVRA_SHARE_TEST_BUS=1 exec dbus-run-session --config-file="$(dirname "$0")/session-bus.conf" -- "$0" "$@"
fi
kivra="$1"
share="$2"
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb.sh"
. "$here/service.sh"
service=""
# Kivra as started by the test or by kivrashare: the kivra processes of this
# test's runtime folder (never another test's).
# Only the shell's builtins look at each process (a fork for each of a busy
# machine's thousands of processes made one look take seconds).
our_kivras() {
  local entry pid
  for entry in /proc/[0-9]*; do
    [ "$entry/exe" -ef "$kivra" ] || continue
    pid="${entry#/proc/}"
    grep -qzxF "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" "$entry/environ" 2>/dev/null && echo "$pid"
  done
}
stop_kivras() {
  local pid
  for pid in $(our_kivras); do kill -TERM "$pid" 2>/dev/null; done
  for _ in $(seq 400); do [ -z "$(our_kivras)" ] && break; sleep 0.05; done
  for pid in $(our_kivras); do kill -9 "$pid" 2>/dev/null; done
}
# Kivra and kivrashare resolve no name outside the machine: each one they do is
# refused and recorded (tests/support/NameLookupPreload.cpp), and fails the test.
export KIVRA_TEST_NAME_LOOKUPS="$work/name-lookups"
[ -n "${KIVRA_TEST_NAME_LOOKUP_LIBRARY:-}" ] && export LD_PRELOAD="$KIVRA_TEST_NAME_LOOKUP_LIBRARY${LD_PRELOAD:+:$LD_PRELOAD}"
no_name_lookups() {
  [ -s "$work/name-lookups" ] || return 0
  echo "FAILED: kivra looked up names outside the machine: $(sort -u "$work/name-lookups" | xargs)"
  return 1
}
trap 'code=$?; stop_kivras; [ -n "$service" ] && end_process "$service"; stop_xvfb
  no_name_lookups || code=1; rm -rf "$work"; exit "$code"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

logged() { grep -qsF -- "$1" "$logs"/kivra-*.log; }

make_home
start_xvfb
# kivrashare starts the kivra beside it, with its output sent nowhere; here
# that kivra is a script that runs the real one and notes when each start
# ended, with what status and what it said, for the report of a failed case.
mkdir -p "$work/bin" "$work/starts"
cp "$share" "$work/bin/kivrashare"
# One that ends on a signal leaves a core there (where the machine's core
# pattern makes files), and its stack is noted when gdb is at hand.
cat >"$work/bin/kivra" <<SH
#!/usr/bin/env bash
mkdir -p "$work/starts/\$\$" && cd "$work/starts/\$\$" || exit 1
ulimit -c unlimited 2>/dev/null
"$kivra" "\$@" 2>"$work/starts/\$\$.err"
code=\$?
echo "\$(date +%T.%N) kivra \$\$ (\$*) ended with \$code" >>"$work/starts/ended"
core="\$(ls core* 2>/dev/null | head -n 1)"
if [ "\$code" -gt 128 ] && [ -n "\$core" ] && command -v gdb >/dev/null; then
  timeout 120 gdb -batch -ex "thread apply all bt 30" "$kivra" "\$core" >"$work/starts/\$\$.stack" 2>&1
fi
rm -f core*
exit \$code
SH
chmod +x "$work/bin/kivra"
share="$work/bin/kivrashare"
logs="$XDG_STATE_HOME/Kivra/Logs"
handover="$XDG_RUNTIME_DIR/kivra/KivraPasteboard/handover"
start_local_service
new_user

# The user's stored drops: "<slug> <name>" each; "save <slug> <file>" writes
# a drop's object.
cat >"$work/drops.js" <<'JS'
const [api, uid, save, slug, file] = process.argv.slice(2);
(async () => {
  const store = await (await fetch(`${api}/__test/store/drops`)).json();
  const drops = ((store.value && store.value.drops) || []).filter(d => String(d.user_id) === uid && d.object_key);
  if (save) {
    const d = drops.find(d => d.slug === slug);
    const bytes = Buffer.from(await (await fetch(`${api}/__test/objects/${encodeURI(d.object_key)}?raw=1`)).arrayBuffer());
    require("fs").writeFileSync(file, bytes);
    return;
  }
  for (const d of drops) console.log(`${d.slug} ${d.name}`);
})();
JS
drops() { node "$work/drops.js" "$api" "$uid" | sort; }
drop_count() { drops | wc -l; }
has_drops() { [ "$(drop_count)" -ge "$1" ]; }
# The slugs of the drops not in the list given.
new_slugs() { drops | cut -d' ' -f1 | grep -vxF -f <(printf '%s\n' "$1" | cut -d' ' -f1; echo none); }
save_object() { node "$work/drops.js" "$api" "$uid" save "$1" "$2"; }
# stored_object_is <slug> <check...>: saves the object as $work/object and checks it.
stored_object_is() { local slug=$1; shift; save_object "$slug" "$work/object" 2>/dev/null && "$@" 2>/dev/null; }
clipboard_is() { [ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }
no_handovers() { [ -z "$(ls -A "$handover" 2>/dev/null)" ]; }
zip_names() { unzip -Z1 "$1" | grep -v '/$' | sed 's|.*/||' | sort | paste -sd' '; }
# Checks of the saved object, run when called (not when the check is built).
object_lists() { [ "$(zip_names "$work/object")" = "$1" ]; }
object_is_text() { [ "$(cat "$work/object")" = "$1" ]; }

start_app() {
  "$kivra" >>"$work/stdout" 2>>"$work/stderr" &
  wait_for 40 sh -c "grep -qs '\[launch\] ready' '$logs'/kivra-*.log"
}
# run_share <label> <kivrashare arguments...> (standard input from $share_input
# when set): checks status 0 and that it ends 1.5 s after handing over.
run_share() {
  local label=$1; shift
  local start end code
  log_before_share="$(ls -t "$logs"/kivra-*.log 2>/dev/null | head -n1)"
  start=$(date +%s%N)
  if [ -n "${share_input:-}" ]; then
    "$share" "$@" <"$share_input" >"$work/share.out" 2>"$work/share.err"; code=$?
  else
    "$share" "$@" </dev/null >"$work/share.out" 2>"$work/share.err"; code=$?
  fi
  end=$(date +%s%N)
  local ms=$(( (end - start) / 1000000 ))
  check "$label: kivrashare exits with 0 (was $code)" test "$code" -eq 0
  check "$label: kivrashare ends about 1.5 s after the hand-over (${ms} ms)" test "$ms" -ge 1450 -a "$ms" -lt 4000
  # A hand-over that works is silent; only the link case says why nothing is shared.
  check "$label: kivrashare prints nothing but a reason" \
    test -z "$(grep -v '^Kivra does not upload web links; the link was not shared.$' "$work/share.err")"
  check "$label: kivrashare's standard output stays clean" test ! -s "$work/share.out"
}
# upload_finished <slug>: the drop's upload ends (false at once for no drop).
upload_finished() { [ -n "$1" ] && wait_for 60 logged "Drop marked as finished $1"; }
# expect_upload <label> <drops before> <check of the stored object...>
expect_upload() {
  local label=$1 before=$2; shift 2
  local count; count=$(printf '%s\n' "$before" | grep -c .)
  # A Kivra that kivrashare starts first may take long on a loaded machine.
  local failed=$failures
  check "$label: one new drop" wait_for 120 has_drops $((count + 1))
  # The log of the Kivra that took this share, for the report at the end.
  if [ "$failures" -ne "$failed" ]; then
    local newest; newest="$(ls -t "$logs"/kivra-*.log | head -n1)"
    {
      echo "--- the log of \"$label\" (kivra processes now: $(our_kivras | xargs))"
      [ "$newest" = "$log_before_share" ] && echo "(no Kivra started since the share: the last log before it)"
      tail -n 80 "$newest"
      echo "--- the kivras kivrashare started that have ended"
      cat "$work/starts/ended" 2>/dev/null
      for err in "$work"/starts/*.err; do
        [ -f "$err" ] && { echo "- the last lines of ${err##*/}:"; tail -n 3 "$err"; }
      done
      for stack in "$work"/starts/*.stack; do
        [ -f "$stack" ] && { echo "- the stacks of ${stack##*/}:"; grep -E '^(Thread|#)' "$stack" | head -n 120; }
      done
    } >>"$work/failed-logs"
  fi
  sleep 1
  local slug; slug="$(new_slugs "$before")"
  check "$label: exactly one" test "$(printf '%s\n' "$slug" | grep -c .)" -eq 1
  # The object is read once its upload has finished (of this drop: with no
  # new drop there is nothing to wait for).
  check "$label: the upload finishes" upload_finished "$slug"
  # The store may answer with the object a moment after the upload finished.
  check "$label: the stored object" wait_for 15 stored_object_is "$slug" "$@"
  check "$label: its link is on the clipboard" wait_for 15 clipboard_is "$api/d/$slug"
  check "$label: the hand-over folder is removed once uploaded" wait_for 15 no_handovers
}

mkdir -p "$work/files/one" "$work/files/two" "$work/files/folder/sub"
head -c 3000000 /dev/urandom >"$work/files/one/report.bin"
head -c 5000 /dev/urandom >"$work/files/two/report.bin"
echo "first" >"$work/files/a.txt"
head -c 70000 /dev/urandom >"$work/files/b.dat"
echo "deep" >"$work/files/folder/sub/c.txt"
ffmpeg -v error -f lavfi -i color=c=red:s=64x48 -frames:v 1 "$work/image.png"
text="Shared from the terminal: ünïcode & more"
link='https://example.test/page%20one?q=a&b=c#top'

# share_each <how>: each kind once; Kivra is started by kivrashare when
# $fresh is set (and stopped after each share).
share_each() {
  local how=$1 n
  n="$(drops)"; run_share "$how, one file" "$work/files/one/report.bin"
  expect_upload "$how, one file" "$n" cmp -s "$work/object" "$work/files/one/report.bin"
  [ -n "$fresh" ] && stop_kivras

  n="$(drops)"; run_share "$how, several files" "$work/files/a.txt" "$work/files/b.dat" "$work/files/folder"
  expect_upload "$how, several files" "$n" object_lists "a.txt b.dat c.txt"
  [ -n "$fresh" ] && stop_kivras

  n="$(drops)"; run_share "$how, a text" --text "$text"
  expect_upload "$how, a text" "$n" object_is_text "$text"
  [ -n "$fresh" ] && stop_kivras

  n="$(drops)"; share_input="$work/image.png" run_share "$how, an image" --image
  expect_upload "$how, an image" "$n" cmp -s "$work/object" "$work/image.png"
  [ -n "$fresh" ] && stop_kivras

  n="$(drops)"; run_share "$how, a link" "$link"
  check "$how, a link: kivrashare says the link is not uploaded" \
    grep -qF 'Kivra does not upload web links; the link was not shared.' "$work/share.err"
  check "$how, a link: Kivra logs it as not found" \
    wait_for 40 logged "[URL scheme command] Not found: orvane://createbookmark"
  check "$how, a link: the log keeps the link out" bash -c "! grep -qsF 'example.test' \"\$0\"/kivra-*.log" "$logs"
  sleep 2
  check "$how, a link: no drop" test "$(drops)" = "$n"
  [ -n "$fresh" ] && stop_kivras
}

# Sign in once; the account is kept for the later starts.
check "kivra starts" start_app
check "the sign-in page opens" wait_for 15 logged "[login] loading the sign-in page"
check "the sign-in address is handed over" timeout 20 "$kivra" "orvane://auth?token=$token&refresh_token=$refresh"
check "the sign-in succeeds" wait_for 15 logged "[URL scheme command] Login success."
sleep 1.5

fresh=""
share_each "running"

# Two files of one name shared one right after the other: the first (large)
# is still being uploaded when the second is handed over.
head -c 60000000 /dev/urandom >"$work/files/one/big.bin"
head -c 5000 /dev/urandom >"$work/files/two/big.bin"
n=$(drop_count)
"$share" "$work/files/one/big.bin" 2>/dev/null
"$share" "$work/files/two/big.bin" 2>/dev/null
check "same name twice: two drops" wait_for 60 has_drops $((n + 2))
cat >"$work/both.js" <<'JS'
const [api, uid] = process.argv.slice(2);
(async () => {
  const store = await (await fetch(`${api}/__test/store/drops`)).json();
  const drops = ((store.value && store.value.drops) || []).filter(d => String(d.user_id) === uid && d.object_key && d.name === "big.bin");
  for (const d of drops) {
    const bytes = Buffer.from(await (await fetch(`${api}/__test/objects/${encodeURI(d.object_key)}?raw=1`)).arrayBuffer());
    console.log(d.name, bytes.length, require("crypto").createHash("sha1").update(bytes).digest("hex"));
  }
})();
JS
sha() { sha1sum "$1" | cut -d' ' -f1; }
expected_both="$(printf 'big.bin %s %s\nbig.bin %s %s\n' \
  60000000 "$(sha "$work/files/one/big.bin")" 5000 "$(sha "$work/files/two/big.bin")" | sort)"
both_stored() { [ "$(node "$work/both.js" "$api" "$uid" 2>/dev/null | sort)" = "$expected_both" ]; }
check "same name twice: each uploads its own bytes" wait_for 60 both_stored
check "same name twice: both hand-over folders are removed" wait_for 15 no_handovers

stop_kivras
check "kivra has ended" test -z "$(our_kivras)"
fresh=1
share_each "not running"
check "kivrashare started Kivra, which took the deferred command" \
  logged "[URL scheme command] Upload from pasteboard."

# The service answers the started Kivra's account refresh only after 15 s (a
# start on a busy machine): the share waits for it instead of being refused as
# from an account not known to be confirmed.
check "account answer held: the hold is set" hold_next GET /api/v4/account 15000
n="$(drops)"; run_share "account answer held, one file" "$work/files/two/report.bin"
expect_upload "account answer held, one file" "$n" cmp -s "$work/object" "$work/files/two/report.bin"
check "account answer held: no refusal" bash -c "! grep -qsF 'Please confirm your email' \"\$0\"/kivra-*.log" "$logs"
stop_kivras

# Bad input leaves the pasteboard and Kivra alone.
"$share" 'ftp://example.test/x' 2>"$work/bad.err"; code=$?
check "a link that is not http or https is refused with status 1 (was $code)" test "$code" -eq 1
check "with the unsupported-type message and code 3328" \
  sh -c "grep -qF 'Unsupported file type. Please contact Kivra.' '$work/bad.err' && grep -qF 3328 '$work/bad.err'"
check "and Kivra was not started" test -z "$(our_kivras)"

echo "checks done after $SECONDS s"
if [ "$failures" -ne 0 ]; then
  echo "--- kivrashare"; cat "$work/share.err"
  echo "--- stderr"; tail -20 "$work/stderr"; echo "--- logs"; cat "$logs"/kivra-*.log | tail -80
  cat "$work/failed-logs" 2>/dev/null
  exit 1
fi
