#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (widgets on the
# offscreen platform, so no display is needed): once in the plain build, then
# again in a build with AddressSanitizer and UndefinedBehaviorSanitizer, where
# the first report of either fails the test it came from.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${OSTREL_BUILD_DIR:-build}" --output-on-failure -j "$(nproc)" "$@"

sanitized="${OSTREL_SANITIZE_BUILD_DIR:-build-sanitize}"
OSTREL_BUILD_DIR="$sanitized" OSTREL_SANITIZE=1 bash scripts/build.sh
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  ctest --test-dir "$sanitized" --output-on-failure -j "$(nproc)" "$@"
