#!/usr/bin/env bash
# Configures and builds korvel.
# Usage: scripts/build.sh [BUILD_DIR] [extra cmake args...]
# KORVEL_TARGETS limits what is built (default: everything).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" "$@" >/dev/null
# shellcheck disable=SC2086
ninja -C "$build" ${KORVEL_TARGETS:-}
