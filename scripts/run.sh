#!/usr/bin/env bash
# Installs what is missing, builds, and starts Ostrel. With no arguments it
# runs on the simulated ECU (--demo); pass --port NAME to use a real ECU.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exe="${OSTREL_BUILD_DIR:-build}/src/app/ostrel"
if [ ! -x "$exe" ]; then
  echo "Built the libraries; the ostrel program is not part of this build yet." >&2
  exit 0
fi
if [ $# -eq 0 ]; then
  exec "$exe" --demo
fi
exec "$exe" "$@"
