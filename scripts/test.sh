#!/usr/bin/env bash
# Sets up a Debian machine, builds Kivra with its tests and runs every test, in
# two legs:
#  - build-test/: warnings as errors; the format check, then every test (the
#    library suites, the local service's own tests, the application under Xvfb);
#  - build-asan/: AddressSanitizer and UndefinedBehaviorSanitizer; only the
#    library suites (gtest), built and run. For now only with
#    KIVRA_TEST_SANITIZERS=1: not every suite is clean under them yet.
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

# --- Leg 1: the whole suite, warnings as errors ------------------------------
start=$(date +%s)
leg=0
if KIVRA_WERROR=ON bash "$root/scripts/build.sh" "$build"; then
  echo "test: built in $(($(date +%s) - start)) s"
  cmake --build "$build" --target format-check || leg=$?
  bash "$root/scripts/leftover-processes.sh" "$build" \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 || leg=$?
else
  leg=$?
fi
echo "test: normal leg finished in $(($(date +%s) - start)) s (status $leg)"
[ "$leg" -eq 0 ] || status=$leg

# --- Leg 2: the library suites under AddressSanitizer and UBSan --------------
[ "${KIVRA_TEST_SANITIZERS:-0}" = 1 ] || exit "$status"
# Not the application's scripts or the local service's tests: they start the
# whole application many times, which a sanitized build makes too slow for CI.
start=$(date +%s)
leg=0
# Warnings are the first leg's business: with the sanitizers' instrumentation
# GCC warns of uninitialised values that are not (a moved std::nullopt in Qt's
# headers, for one), so they do not stop this build.
if KIVRA_WERROR=OFF KIVRA_SANITIZE="address;undefined" \
  bash "$root/scripts/build.sh" "$asan_build" library_tests; then
  echo "test: sanitizer leg built in $(($(date +%s) - start)) s"
  # A report ends the process, so the test fails. Leak checking is off: at exit
  # system libraries report the state they keep per thread or per process
  # (OpenSSL's per-thread state of the token store's worker, first), and the
  # suites under Qt Widgets have not yet been sorted into our leaks and theirs;
  # tests/sanitizer/lsan.supp holds the system libraries' leaks sorted so far,
  # for runs with detect_leaks=1.
  export ASAN_OPTIONS="detect_leaks=0:check_initialization_order=1:strict_string_checks=1"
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
    -E '^(app|devservice)\.' -LE "$webengine" || leg=$?
  ASAN_OPTIONS="$ASAN_OPTIONS:new_delete_type_mismatch=0" \
    bash "$root/scripts/leftover-processes.sh" "$asan_build" \
    ctest --test-dir "$asan_build" --output-on-failure -j "$jobs" --timeout 300 -L "$webengine" || leg=$?
else
  leg=$?
fi
echo "test: sanitizer leg finished in $(($(date +%s) - start)) s (status $leg)"
[ "$leg" -eq 0 ] || status=$leg

exit "$status"
