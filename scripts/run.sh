#!/usr/bin/env bash
# Installs what is missing, builds the program and the simulated ECU (nothing
# else: the tests and benchmarks are scripts/test.sh's), and starts Ostrel.
# With no arguments it runs on the simulated ECU (--demo); pass --port NAME to
# use a real ECU.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build_dir="${OSTREL_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${OSTREL_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target ostrel ostrel-ecu-sim
exe="$build_dir/src/app/ostrel"
if [ $# -eq 0 ]; then
  exec "$exe" --demo
fi
exec "$exe" "$@"
