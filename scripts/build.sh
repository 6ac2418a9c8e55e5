#!/usr/bin/env bash
# Configures and builds Ostrel into build/ (or $OSTREL_BUILD_DIR).
# OSTREL_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer
# (the test command's second build; the benchmarks are left out of it).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${OSTREL_BUILD_DIR:-build}"
options=(-DCMAKE_BUILD_TYPE="${OSTREL_BUILD_TYPE:-RelWithDebInfo}")
if [ "${OSTREL_SANITIZE:-0}" = 1 ]; then
  options=(-DCMAKE_BUILD_TYPE="${OSTREL_BUILD_TYPE:-Debug}" -DOSTREL_SANITIZE=ON
           -DOSTREL_BUILD_BENCH=OFF)
fi
cmake -S . -B "$build_dir" "${options[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
