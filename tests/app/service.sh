# Sourced by the application tests and benchmarks, after xvfb.sh and make_home
# (needs $root and $work): the local service, a user of it, Kivra's settings.

# Starts the local service with its state in $work/service and points Kivra's
# settings at it. Sets $service (its pid) and $api. Its standard input is a
# pipe this shell holds open: the service ends with the script, however the
# script ends (a kill on a time limit too).
start_local_service() {
  exec {service_input}> >(exec node "$root/tools/devservice/server.js" --state "$work/service" \
    --exit-on-stdin-close >"$work/listening" 2>"$work/service.log")
  service=$!
  wait_for 60 test -s "$work/listening" ||
    { echo "FAILED: the local service did not start"; cat "$work/service.log"; exit 1; }
  api="$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1],"utf8").split("\n")[0]).api)' "$work/listening")"
  node "$root/scripts/point-at-service.js" "$XDG_CONFIG_HOME/Kivra/defaults.json" "$api"
}

# stop_local_service: the service ends (its input closes) and is waited for;
# restart_local_service: it starts again on the same state and the same two
# ports, so that a running Kivra finds it where it was.
stop_local_service() {
  exec {service_input}>&-
  end_process "$service"
  service=""
}
restart_local_service() {
  local ports
  ports="$(node -e '
    const l = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8").split("\n")[0]);
    console.log(new URL(l.api).port, new URL(l.s3).port);' "$work/listening")"
  exec {service_input}> >(exec node "$root/tools/devservice/server.js" --state "$work/service" \
    --api-port "${ports% *}" --s3-port "${ports#* }" --exit-on-stdin-close >"$work/listening" 2>>"$work/service.log")
  service=$!
  wait_for 60 test -s "$work/listening" ||
    { echo "FAILED: the local service did not start again"; tail "$work/service.log"; exit 1; }
}

# Makes a user on the local service, with the fields given as JSON (default: a
# confirmed user of the free plan). Sets $user (its JSON), $token, $refresh and $uid.
new_user() { # [<JSON fields>, e.g. '{"plan_code": "pro"}']
  local fields="${1:-}"
  [ -n "$fields" ] || fields='{}'
  user="$(node -e '
    fetch(process.argv[1] + "/__test/users", {method: "POST", headers: {"content-type": "application/json"}, body: process.argv[2]})
      .then(r => r.json()).then(j => console.log(JSON.stringify(j)));' "$api" "$fields")"
  token="$(user_field access_token)"; refresh="$(user_field refresh_token)"; uid="$(user_field id)"
  # The user has been through onboarding, whose window would otherwise come up
  # in the middle of the screen once signed in and get in the captures' way.
  mkdir -p "$XDG_CONFIG_HOME/Kivra"
  [ -s "$XDG_CONFIG_HOME/Kivra/defaults.json" ] || echo '{}' >"$XDG_CONFIG_HOME/Kivra/defaults.json"
  set_default shouldShowOnboarding "[\"$(user_field email)\"]"
}
# queue_fault <hook> <JSON>: queues a one-shot fault on the service's test
# hook /__test/<hook> (fail-next, drop-next, hold-next; see
# tools/devservice/routes/testing.js); fails when the service refuses it.
queue_fault() {
  node -e '
    const [api, hook, body] = process.argv.slice(1);
    fetch(api + "/__test/" + hook, {method: "POST", headers: {"content-type": "application/json"}, body})
      .then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1));' "$api" "$1" "$2"
}
# fail_next <JSON>: the next such request gets the status (and body) given.
fail_next() { queue_fault fail-next "$1"; }
# hold_next <method> <path> <ms>: the service answers the next such request
# that much later (as usual otherwise).
hold_next() { queue_fault hold-next "{\"path\": \"$2\", \"method\": \"$1\", \"ms\": $3}"; }

# sign_in_once <kivra>: the local service, a new user, and one start of kivra
# that signs in through the browser's address and is ended again; later starts
# restore the account, as a user's do. Needs $logs (Kivra's log folder); the
# kivra started is $app while it runs.
sign_in_once() {
  start_local_service
  new_user
  if declare -F exec_with_test_libraries >/dev/null; then
    exec_with_test_libraries "$1" >/dev/null 2>&1 &
  else
    "$1" >/dev/null 2>&1 &
  fi
  app=$!
  wait_for 30 sh -c "grep -qs 'loading the sign-in page' '$logs'/kivra-*.log"
  "$1" "orvane://auth?token=$token&refresh_token=$refresh"
  wait_for 30 sh -c "grep -qs 'Login success' '$logs'/kivra-*.log"
  sleep 1
  kill -TERM "$app"; wait "$app" || true
  app=""
}

user_field() { node -e 'console.log(JSON.parse(process.argv[1])[process.argv[2]])' "$user" "$1"; }

# set_default <key> <JSON value>: stores a setting while Kivra is not running.
set_default() {
  node -e '
    const fs = require("fs"); const [file, key, value] = process.argv.slice(1);
    const d = JSON.parse(fs.readFileSync(file, "utf8")); d[key] = JSON.parse(value);
    fs.writeFileSync(file, JSON.stringify(d));' "$XDG_CONFIG_HOME/Kivra/defaults.json" "$1" "$2"
}

# The user's drops that have an object, oldest first (tests/app/drops.js):
# drops [--action] lists them, "[<action type> ]<width>x<height> <share url>".
drops() { node "$root/tests/app/drops.js" "$api" "$uid" "$@"; }
drop_count() { node "$root/tests/app/drops.js" "$api" "$uid" --count; }
has_drops() { [ "$(drop_count)" -ge "$1" ]; } # <n>: at least n
# seed <name> <content type> <action type> <file>: a drop of the user holding
# the file, made on the service directly; prints its slug.
seed() {
  node -e '
    const [api, uid, name, type, action, file] = process.argv.slice(1);
    fetch(api + "/__test/items", {method: "POST", headers: {"content-type": "application/json"},
      body: JSON.stringify({user_id: Number(uid), name, content_type: type, action_type: action, uploaded: true,
        content_base64: require("fs").readFileSync(file).toString("base64")})})
      .then(r => r.json()).then(j => console.log(j.items[0].slug));' "$api" "$uid" "$1" "$2" "$3" "$4"
}
save_last_drop() { node "$root/tests/app/drops.js" "$api" "$uid" --save-last "$1"; } # <file>
