#!/usr/bin/env bash
# Sets up a Debian machine, builds Kivra with its tests and runs every test, in
# three legs:
#  - build-test/: warnings as errors; the format check, then every test (the
#    library suites, the local service's own tests, the application under Xvfb);
#  - build-asan/: AddressSanitizer and UndefinedBehaviorSanitizer over the
#    library suites (gtest) of the threaded, token store and settings code
#    (SANITIZED_SUITES below), built and run. KIVRA_TEST_SANITIZERS=all
#    builds and runs every library suite instead (hours of processor time),
#    KIVRA_TEST_SANITIZERS=0 skips the leg;
#  - build-fuzz/: the fuzz targets of tests/fuzz, built with clang; every seed
#    and regression input replayed, then each target fuzzed for a short,
#    bounded time (KIVRA_FUZZ_SECONDS, default 20). KIVRA_TEST_FUZZ=0 skips it.
# Each leg's tests run through scripts/leftover-processes.sh, which lists the
# processes of the kinds the tests start before and after the run, names what
# the run left running and fails the leg when it left anything.
# Exits non-zero when a leg that ran failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-test"
asan_build="$root/build-asan"
jobs="$(nproc)"

bash "$root/scripts/setup-debian.sh"
status=0
summary=()

# failures <build folder> <log>: the names of the tests the leg's last run
# failed, each with the last lines it printed, for the summary at the end (CI
# may show only the end of this script's output).
failures() {
  local failed="$1/Testing/Temporary/LastTestsFailed.log" name
  [ -s "$failed" ] || return 0
  while IFS=: read -r _ name; do
    summary+=("  failed: $name")
    while IFS= read -r line; do summary+=("    | $line"); done < <(
      awk -v name="$name" '
        index($0, ": " name " ") && /\*\*\*|Failed|Not Run/ { on = 1; next }
        on && /^ *(Start +[0-9]+:|[0-9]+\/[0-9]+ Test +#)/ { exit }
        on { print }' "$2" | tail -n 25)
  done <"$failed"
}

# --- Leg 1: the whole suite, warnings as errors ------------------------------
start=$(date +%s)
leg=0
if KIVRA_WERROR=ON bash "$root/scripts/build.sh" "$build"; then
  echo "test: built in $(($(date +%s) - start)) s"
  cmake --build "$build" --target format-check || leg=$?
  bash "$root/scripts/leftover-processes.sh" "$build" \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 \
    2>&1 | tee "$build/test-output.log" || leg=$?
  [ "$leg" -eq 0 ] || failures "$build" "$build/test-output.log"
else
  leg=$?
fi
echo "test: normal leg finished in $(($(date +%s) - start)) s (status $leg)"
summary+=("test: normal leg: status $leg")
[ "$leg" -eq 0 ] || status=$leg

# --- Leg 2: library suites under AddressSanitizer and UBSan ------------------
sanitizers="${KIVRA_TEST_SANITIZERS:-1}"
if [ "$sanitizers" != 0 ]; then
# Not the application's scripts or the local service's tests: they start the
# whole application many times, which a sanitized build makes too slow for CI.
# Nor, by default, every library suite: built and run under the sanitizers they
# cost about 14,000 processor seconds. These suites hold the threads and the
# secrets: the job queues, dispatch and the single-instance lock
# (platform_tests); the token store with its Secret Service and key file, and
# the REST client whose workers read and write the settings (service_tests,
# with foundation_tests and drops_tests beneath it). They need 227 of the 1,316
# objects of all library suites: about 2,100 processor seconds without
# ccache (some 18 minutes on two processors), under 2 minutes with it, and
# their tests run in 3 to 6 minutes on two. The main window's suite
# (mainwindow_tests) joins them: its controller, its windows and their fades
# are torn down with the drops list's downloads and the account's requests
# still running, where a plain build once showed a corrupted heap at exit; it
# needs about 290 objects more (some 20 minutes on two processors without
# ccache) and runs its tests in about 3 minutes on two. Every suite that
# reaches libav (video, recordings, live segments) first needs the widgets
# library and most of the rest, 170 to 420 objects more (10 to 30 minutes more
# without ccache), and video_tests, the cheapest, only reads a file's tracks
# with it.
SANITIZED_SUITES=(platform_tests foundation_tests drops_tests service_tests mainwindow_tests)
if [ "$sanitizers" = all ]; then
  targets=(library_tests)
  labels='.' # every library suite; the scripts' tests carry no label
else
  targets=("${SANITIZED_SUITES[@]}")
  labels="^($(IFS='|'; echo "${SANITIZED_SUITES[*]}"))\$"
fi
start=$(date +%s)
leg=0
# Warnings are the first leg's business: with the sanitizers' instrumentation
# GCC warns of uninitialised values that are not (a moved std::nullopt in Qt's
# headers, for one), so they do not stop this build.
if KIVRA_WERROR=OFF KIVRA_SANITIZE="address;undefined" \
  bash "$root/scripts/build.sh" "$asan_build" "${targets[@]}"; then
  echo "test: sanitizer leg built in $(($(date +%s) - start)) s"
  # A report ends the process, so the test fails. Leak checking is off: at exit
  # system libraries report the state they keep per thread or per process
  # (OpenSSL's per-thread state of the token store's worker, first), and the
  # suites under Qt Widgets have not yet been sorted into our leaks and theirs;
  # tests/sanitizer/lsan.supp holds the system libraries' leaks sorted so far,
  # for runs with detect_leaks=1.
  export ASAN_OPTIONS="detect_leaks=0:check_initialization_order=1:strict_string_checks=1"
  # The suites that run on an X display of their own (all of them do in "all")
  # meet libxkbcommon-x11, which copies an atom's name with strndup from a reply
  # that holds it without a terminating zero; strict string checks read on to a
  # zero and report a heap overflow there, so they are off for that run.
  [ "$sanitizers" = all ] && ASAN_OPTIONS="${ASAN_OPTIONS/strict_string_checks=1/strict_string_checks=0}"
  export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # The suites that load Qt WebEngine (each suite's tests carry its name as a
  # label) run apart: the Chromium inside Debian's Qt WebEngine deletes objects
  # through a pointer to a type of another size, which ASan reports
  # (new-delete-type-mismatch, inside libQt6WebEngineCore) as soon as any page
  # loads. That check cannot be suppressed for one library, so it is off for
  # those suites only; every other check stays on for them.
  webengine='^(service_ui_tests)$'
  bash "$root/scripts/leftover-processes.sh" "$asan_build" \
    ctest --test-dir "$asan_build" --output-on-failure -j "$jobs" --timeout 300 \
    -L "$labels" -LE "$webengine" 2>&1 | tee "$asan_build/test-output.log" || leg=$?
  [ "$leg" -eq 0 ] || failures "$asan_build" "$asan_build/test-output.log"
  if [ "$sanitizers" = all ]; then
    ASAN_OPTIONS="$ASAN_OPTIONS:new_delete_type_mismatch=0" \
      bash "$root/scripts/leftover-processes.sh" "$asan_build" \
      ctest --test-dir "$asan_build" --output-on-failure -j "$jobs" --timeout 300 -L "$webengine" || leg=$?
  fi
else
  leg=$?
fi
echo "test: sanitizer leg finished in $(($(date +%s) - start)) s (status $leg)"
summary+=("test: sanitizer leg: status $leg")
[ "$leg" -eq 0 ] || status=$leg
fi

# --- Leg 3: the fuzz targets ---------------------------------------------------
# tests/fuzz with clang in build-fuzz/ (scripts/fuzz.sh --build): every seed
# and regression input replayed under the sanitizers and the limits each
# target's entry states, then each target fuzzed for KIVRA_FUZZ_SECONDS
# (default 20) seconds. KIVRA_TEST_FUZZ=0 skips the leg.
if [ "${KIVRA_TEST_FUZZ:-1}" != 0 ]; then
  start=$(date +%s)
  leg=0
  fuzz_build="$root/build-fuzz"
  if KIVRA_JOBS="$jobs" bash "$root/scripts/fuzz.sh" --build; then
    echo "test: fuzz leg built in $(($(date +%s) - start)) s"
    cmake -DKIVRA_FUZZ_SECONDS="${KIVRA_FUZZ_SECONDS:-20}" "$fuzz_build" >/dev/null
    # Findings of the bounded runs land in the build folder, for CI to keep.
    KIVRA_FUZZ_ARTIFACTS="$fuzz_build/findings" bash "$root/scripts/leftover-processes.sh" "$fuzz_build" \
      ctest --test-dir "$fuzz_build" --output-on-failure -j "$jobs" -L fuzz \
      2>&1 | tee "$fuzz_build/test-output.log" || leg=$?
    [ "$leg" -eq 0 ] || failures "$fuzz_build" "$fuzz_build/test-output.log"
  else
    leg=$?
  fi
  echo "test: fuzz leg finished in $(($(date +%s) - start)) s (status $leg)"
  summary+=("test: fuzz leg: status $leg")
  [ "$leg" -eq 0 ] || status=$leg
fi

printf '%s\n' "${summary[@]}"
exit "$status"
