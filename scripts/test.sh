#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (widgets on the
# offscreen platform, so no display is needed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${OSTREL_BUILD_DIR:-build}" --output-on-failure -j "$(nproc)" "$@"
