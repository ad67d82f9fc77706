# Sourced by the benchmark scripts: $root, the benchmark binary, and the
# display, home and local service they run against.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# use_bench <given path> <target> <path in the build> [more targets...]: sets
# $bench to the given binary or, when none is given, builds the target (and the
# others) in Release in build-bench-rel and takes it from there.
use_bench() {
  bench="$1"
  if [ -z "$bench" ]; then
    build="$root/build-bench-rel"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" --target "$2" "${@:4}" -j4 >/dev/null
    bench="$build/$3"
  fi
}

# bus_uses_home: what the session bus starts from now on (the keyring, the
# desktop portal) keeps its files in the benchmark's home ($work, after
# make_home and start_xvfb), not in the invoking user's; with no runtime folder
# named, the document portal mounts itself in the cache folder, and
# unmount_portal (first in the EXIT trap) undoes that before $work goes.
bus_uses_home() {
  dbus-update-activation-environment HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME \
    DISPLAY 2>/dev/null || true
}
unmount_portal() { fusermount -u -z "$work/cache/doc" 2>/dev/null || true; }

# A scratch folder ($work) removed at exit, with Xvfb (1280x800) and a fresh
# home in it.
start_xvfb_home() {
  work="$(mktemp -d)"
  . "$root/tests/app/xvfb.sh"
  trap 'set +e; stop_xvfb; rm -rf "$work"' EXIT
  start_xvfb 1280x800
  make_home
}

# As start_xvfb_home, and the local service with a new user of it ($api,
# $token, $uid, user_field): all ended at exit.
start_service_user() {
  work="$(mktemp -d)"
  . "$root/tests/app/xvfb.sh"
  . "$root/tests/app/service.sh"
  # Without errexit: a service already gone must not stop the scratch folder
  # (a 1 GiB file and the service's copy of it) from going.
  trap 'set +e; stop_xvfb; [ -n "${service:-}" ] && end_process "$service"; rm -rf "$work"' EXIT
  make_home
  start_xvfb
  start_local_service
  new_user
}

# screenshot_to_new_link <seconds>: a whole-screen screenshot by its shortcut;
# waits that long at most for a share link of the service ($api) on the
# clipboard other than the one in $link, and keeps it there.
link=""
screenshot_to_new_link() {
  local text deadline=$((SECONDS + $1))
  xdotool key --clearmodifiers super+shift+7
  while [ "$SECONDS" -le "$deadline" ]; do
    text="$(timeout 2 xclip -o -selection clipboard 2>/dev/null)"
    case "$text" in "$api"/d/*) [ "$text" != "$link" ] && { link="$text"; return 0; } ;; esac
    sleep 0.01
  done
  return 1
}
