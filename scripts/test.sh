#!/usr/bin/env bash
# Installs what the build needs, builds korvel with its tests and runs every test.
# Usage: scripts/test.sh [BUILD_DIR] [extra cmake args...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build" -DKORVEL_TESTS=ON "$@"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" </dev/null
