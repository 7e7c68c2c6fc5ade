#!/usr/bin/env bash
# Installs what the build needs, builds korvel and shows what it does offline.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DKORVEL_TESTS=OFF >/dev/null
korvel="$root/build/korvel"

step() { printf '\n\033[1m$ %s\033[0m\n' "$*"; "$@"; }
step "$korvel" version
step "$korvel" price
step "$korvel" price --cpu 2 --ram 2G --storage 20G --bandwidth 40
step "$korvel" help
