#!/usr/bin/env bash
# The run command's steps in a temporary HOME, without building or starting
# Kivra: the local service keeps its port across starts (share links keep
# opening) and moves to the next one only when it is taken; a second run uses
# the running service; the printed account signs in; a damaged settings file is
# set aside and the service's addresses written; no display, an unwritable
# state folder and an unwritable settings folder each end with one line; a
# second setup calls neither apt-get nor npm; the printed shortcuts are the
# registered defaults.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb.sh"
blocker=""
cleanup() {
  [ -n "$blocker" ] && kill "$blocker" 2>/dev/null
  stop_service
  rm -rf "$work"
}
trap cleanup EXIT

make_home
. "$root/scripts/run.sh"
state="$(service_state_folder)"
settings="$(kivra_settings_file)"

# A port nobody listens on now, as the default.
KIVRA_SERVICE_PORT="$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => {
  console.log(s.address().port); s.close(); })')"
port=$KIVRA_SERVICE_PORT
next=$((port + 1))

# get <path> [<api>]: the status of a GET to the service.
get() {
  node -e 'fetch(process.argv[1], {signal: AbortSignal.timeout(5000)}).then((r) => console.log(r.status), () => console.log(0))' \
    "${2:-$service_api}$1"
}
# share_link: seeds a drop for a new user and prints its share path.
share_link() {
  node -e '
    const api = process.argv[1];
    const post = (p, body) => fetch(api + p, {method: "POST", headers: {"content-type": "application/json"},
      body: JSON.stringify(body), signal: AbortSignal.timeout(5000)}).then((r) => r.json());
    post("/__test/users", {}).then((u) => post("/__test/items", {user_id: u.id, name: "Shot.png", content: "png"}))
      .then((j) => console.log(new URL(j.items[0].share_url).pathname));' "$service_api"
}

# --- the port -------------------------------------------------------------
start_service "$state" >"$work/start1" 2>&1 || { cat "$work/start1"; exit 1; }
check "the service starts on the default port" test "$service_api" = "http://127.0.0.1:$port"
check "the port is kept in the state folder" test "$(cat "$state/port")" = "$port"
link="$(share_link)"
first_pid=$service_pid

bash -c '. "$1/scripts/run.sh"; start_service "$2" && echo "$service_api $service_pid $service_started"' \
  _ "$root" "$state" >"$work/second" 2>&1
check "a second run uses the running service and leaves it running" \
  test "$(tail -n 1 "$work/second")" = "http://127.0.0.1:$port $first_pid 0" -a "$(get /health)" = 200
check "a second run says so" grep -q "still running (pid $first_pid); using it" "$work/second"
stop_service
check "the service stopped with its run" wait_for 5 sh -c "! kill -0 $first_pid 2>/dev/null"

start_service "$state" >"$work/start2" 2>&1
check "a later start takes the same port" test "$service_api" = "http://127.0.0.1:$port"
check "a share link from the earlier start opens" test "$(get "$link")" = 200
stop_service

node -e 'require("net").createServer().listen(Number(process.argv[1]), "127.0.0.1", () => console.log("up"))' \
  "$port" >"$work/blocker" &
blocker=$!
check "another program holds the default port" wait_for 60 test -s "$work/blocker"
start_service "$state" >"$work/start3" 2>&1
# The next free port: the one after the default, unless another program (a
# test running beside this one) holds that one too.
next="${service_api##*:}"
check "a taken port moves the service to the next free one" \
  test "$next" -gt "$port" -a "$next" -le $((port + 20)) -a "$service_api" = "http://127.0.0.1:$next"
check "the move is told in one line" \
  test "$(cat "$work/start3")" = "run: port $port is taken by another program; the local service uses port $next from now on"
check "the new port is kept" test "$(cat "$state/port")" = "$next"
link2="$(share_link)"
stop_service
kill "$blocker"; wait "$blocker" 2>/dev/null; blocker=""
start_service "$state" >"$work/start4" 2>&1
check "once the default is free again the kept port is used" test "$service_api" = "http://127.0.0.1:$next"
check "links made on that port keep opening" test "$(get "$link2")" = 200

# --- the local account -----------------------------------------------------
account="$(node "$root/scripts/local-account.js" "$state" "$service_api")"
email="${account%%$'\t'*}"
password="${account#*$'\t'}"
login() {
  node -e '
    const [api, email, password] = process.argv.slice(1);
    fetch(api + "/api/v4/login", {method: "POST", headers: {"content-type": "application/json"},
      body: JSON.stringify({email, password}), signal: AbortSignal.timeout(5000)})
      .then((r) => console.log(r.status), () => console.log(0));' "$service_api" "$email" "$password"
}
check "an account is made" test -n "$email" -a ${#password} -ge 12
check "the printed account signs in on the service" test "$(login)" = 200
check "the account is kept readable by its owner only" test "$(stat -c %a "$state/local-account.json")" = 600
check "a second run prints the same account" \
  test "$(node "$root/scripts/local-account.js" "$state" "$service_api")" = "$account"
print_welcome "$service_api" "$email" "$password" >"$work/welcome"
check "the welcome names the address, the account and the log folder" sh -c "
  grep -qF 'local service at $service_api' '$work/welcome' && grep -qxF '  Sign in with $email' '$work/welcome' &&
  grep -qxF '  password     $password' '$work/welcome' && grep -qF '$XDG_STATE_HOME/Kivra/Logs' '$work/welcome' &&
  grep -qE '^  Shortcuts    Super\+Shift\+5 +area screenshot$' '$work/welcome'"
stop_service
rm -rf "$state/data"
start_service "$state" >/dev/null 2>&1
check "an account the service lost is made again with the same address and password" \
  test "$(node "$root/scripts/local-account.js" "$state" "$service_api")" = "$account" -a "$(login)" = 200

# --- Kivra's settings file -------------------------------------------------
mkdir -p "$(dirname "$settings")"
printf '{"showIconInDock": true, "copyLinkType": 3' >"$settings"
node "$root/scripts/point-at-service.js" "$settings" "$service_api" >"$work/point" 2>&1
aside="$(ls "$settings".damaged-* 2>/dev/null | head -1)"
check "a damaged settings file is set aside under Kivra's name" \
  sh -c "echo '$aside' | grep -qE 'defaults\.json\.damaged-[0-9]{8}-[0-9]{6}-[0-9]{3}$'"
check "the damaged file is kept as it was" test "$(cat "$aside")" = '{"showIconInDock": true, "copyLinkType": 3'
check "the user is told in one line" sh -c "[ \$(wc -l <'$work/point') = 1 ] && grep -qF 'kept as $aside' '$work/point'"
# has_addresses: the file holds the service's five addresses and the given other values.
has_addresses() {
  node -e '
    const [file, api, others] = process.argv.slice(1);
    const d = JSON.parse(require("fs").readFileSync(file, "utf8"));
    const want = {baseurl: api, customloginurl: api + "/client_oauth",
      newAppcasturl: api + "/api/v4/clients/mac/current-version", analyticsServiceAddress: api + "/analytics/v1/",
      reportServiceAddress: api + "/reports/v1/", ...JSON.parse(others)};
    const same = JSON.stringify(Object.keys(d).sort().map((k) => [k, d[k]])) ===
      JSON.stringify(Object.keys(want).sort().map((k) => [k, want[k]]));
    process.exit(same ? 0 : 1);' "$settings" "$service_api" "${1:-"{}"}"
}
check "the new settings file points at the local service" has_addresses

cat >"$settings" <<'EOF'
{"ratio": 1.0, "when": {"$date": "2026-01-02T03:04:05.678Z"}, "baseurl": "https://kivra.example", "n": 7}
EOF
node "$root/scripts/point-at-service.js" "$settings" "$service_api" >"$work/point2" 2>&1
check "a good settings file keeps its other values as written (a real stays a real)" sh -c "
  grep -qF '\"ratio\": 1.0' '$settings' && grep -qF '\"when\": {\"\$date\": \"2026-01-02T03:04:05.678Z\"}' '$settings' &&
  [ ! -s '$work/point2' ] && [ \$(ls '$settings'.damaged-* | wc -l) = 1 ]"
check "and gets the service's addresses" \
  has_addresses '{"ratio": 1, "when": {"$date": "2026-01-02T03:04:05.678Z"}, "n": 7}'

# --- bad input: one line each, nothing lost ----------------------------------
printf 'not a folder' >"$work/file"
node "$root/scripts/point-at-service.js" "$work/file/Kivra/defaults.json" "$service_api" >"$work/out" 2>&1
point_status=$?
check "an unwritable settings folder ends with one line and status 1" \
  sh -c "[ $point_status = 1 ] && [ \$(wc -l <'$work/out') = 1 ] && grep -q '^run: could not write' '$work/out'"

stop_service
run_alone() { # <env assignments...>: run.sh with the given environment; its exit status, output in $work/alone
  local start=$SECONDS
  env "$@" KIVRA_SERVICE_PORT="$port" timeout 30 bash "$root/scripts/run.sh" >"$work/alone" 2>&1
  alone_status=$?
  alone_took=$((SECONDS - start))
}
run_alone -u DISPLAY
check "without a display run.sh stops at once with one line" sh -c "
  [ $alone_status = 1 ] && [ $alone_took -le 5 ] && [ \$(wc -l <'$work/alone') = 1 ] &&
  grep -q '^run: no X display: DISPLAY is not set' '$work/alone'"
run_alone DISPLAY=:99 XDG_STATE_HOME="$work/file/state"
check "an unwritable state folder stops run.sh before anything else with one line" sh -c "
  [ $alone_status = 1 ] && [ \$(wc -l <'$work/alone') = 1 ] &&
  grep -q '^run: cannot write to the local service.s folder $work/file/state/kivra-devservice' '$work/alone'"
if [ "$(id -u)" != 0 ]; then
  mkdir -p "$work/ro/kivra-devservice" && chmod 555 "$work/ro/kivra-devservice"
  run_alone DISPLAY=:99 XDG_STATE_HOME="$work/ro"
  check "a read-only state folder stops run.sh with one line" sh -c "[ $alone_status = 1 ] && [ \$(wc -l <'$work/alone') = 1 ]"
  chmod 755 "$work/ro/kivra-devservice"
fi

# --- setup a second time: no apt-get, no npm ---------------------------------
mkdir -p "$work/shims"
for tool in apt-get apt sudo npm; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\nexit 1\n' "$tool" "$work" >"$work/shims/$tool"
  chmod +x "$work/shims/$tool"
done
PATH="$work/shims:$PATH" bash "$root/scripts/setup-debian.sh" >"$work/setup" 2>&1
setup_status=$?
check "a second setup succeeds ($setup_status) without calling apt-get or npm" \
  sh -c "[ $setup_status = 0 ] && [ ! -e '$work/calls' ]"

# --- the build: a folder configured alike is only built ------------------------
printf '#!/bin/sh\necho "cmake $*" >>"%s/cmake-calls"\n' "$work" >"$work/shims/cmake"
chmod +x "$work/shims/cmake"
mkdir -p "$work/build"
printf 'CMAKE_BUILD_TYPE:STRING=Release\nKIVRA_BUILD_TESTS:BOOL=OFF\nKIVRA_ENVIRONMENT:STRING=development\n' \
  >"$work/build/CMakeCache.txt"
touch "$work/build/build.ninja"
build_calls() { # <env...>: the cmake calls build.sh makes for $work/build with targets a and b
  rm -f "$work/cmake-calls"
  env PATH="$work/shims:$PATH" "$@" bash "$root/scripts/build.sh" "$work/build" a b >/dev/null 2>&1
  sed "s|$work/build|B|g; s| -j [0-9]*||" "$work/cmake-calls"
}
check "a build folder configured with the same options is not configured again" test \
  "$(build_calls KIVRA_BUILD_TYPE=Release KIVRA_BUILD_TESTS=OFF KIVRA_ENVIRONMENT=development)" = \
  "cmake --build B --target a --target b"
check "other options configure it again" test \
  "$(build_calls KIVRA_BUILD_TYPE=Debug KIVRA_BUILD_TESTS=OFF | head -n 1)" = \
  "cmake -S $root -B B -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIVRA_BUILD_TESTS=OFF"

# --- the shortcuts printed are the registered defaults ------------------------
check "every printed shortcut is the default of its setting" node -e '
  const fs = require("fs");
  const [rootDir, ...printed] = process.argv.slice(1);
  const src = (p) => fs.readFileSync(`${rootDir}/source/${p}`, "utf8");
  const names = Object.fromEntries([...src("foundation/VeskPreferencesKeys.cpp")
    .matchAll(/const QString (\w+) =\s*QStringLiteral\("(\w+)"\)/g)].map((m) => [m[1], m[2]]));
  const keys = Object.fromEntries([...src("platform/desktop/GlobalShortcutsKeyMap.cpp")
    .matchAll(/\{0x([0-9A-F]{2}), XK_\w+, Qt::Key_(\w+)\}/g)].map((m) => [parseInt(m[1], 16), m[2]]));
  const flags = {kControlOption: ["Ctrl", "Alt"], kShiftCommand: ["Super", "Shift"], kControlOptionShift: ["Ctrl", "Alt", "Shift"]};
  const defaults = {};
  for (const m of src("foundation/VeskPreferencesDefaults.cpp").matchAll(/\{Keys::(\w+), (\d+), (\w+)\}/g)) {
    defaults[names[m[1]]] = [...flags[m[3]], keys[Number(m[2])]].join("+");
  }
  let ok = Object.keys(defaults).length > 5;
  for (const line of printed) {
    const [key, shown] = line.split("|");
    if (defaults[key] !== shown) { console.log(`  ${key}: printed ${shown}, default ${defaults[key]}`); ok = false; }
  }
  process.exit(ok ? 0 : 1);' "$root" "${RUN_SHORTCUTS[@]}"

# --- what the user set: their shortcuts, their account, no login start ------
mkdir -p "$(dirname "$settings")"
data() { printf '{"$data": "%s"}' "$(printf '%s' "$1" | base64 -w0)"; }
printf '{"ratio": 1.0, "takeScreenshotShortcut": %s, "recordScreenShortcut": {"$data": ""}, "accountv5": {"email": "ana@example.test", "uid": "7"}}\n' \
  "$(data '{"keyCode":40,"modifierFlags":786432}')" >"$settings"
print_welcome "$service_api" "$email" "$password" >"$work/welcome-set"
check "the welcome shows the shortcut the user set" \
  grep -qE '^  Shortcuts    Ctrl\+Alt\+K +area screenshot$' "$work/welcome-set"
check "and a cleared one as none" grep -qE '^ +none +record the screen' "$work/welcome-set"
check "and who is signed in" grep -qxF '  Signed in as ana@example.test' "$work/welcome-set"
node "$root/scripts/settings-summary.js" no-login-start "$settings"
check "a run from the repository does not register itself to start at login" node -e '
  const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  process.exit(d.launchAtLogin === false && d.accountv5.email === "ana@example.test" ? 0 : 1);' "$settings"
check "and keeps the other values as written" grep -qF '"ratio": 1.0' "$settings"
printf '{"launchAtLogin": true}' >"$settings"
node "$root/scripts/settings-summary.js" no-login-start "$settings"
check "a choice the user made stays" grep -qF '"launchAtLogin": true' "$settings"

echo "$failures failed"
[ "$failures" -eq 0 ]
