#!/usr/bin/env bash
# Installs what the fuzz targets need: clang 16 (older clangs cannot compile
# this C++23 code) with its runtime, which holds libFuzzer, and libc++
# (libstdc++ 12 keeps <expected> from clang 16). Kept apart from
# install-deps.sh so a plain build never pulls in a second compiler.
set -euo pipefail

packages=(clang-16 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Other builds on the machine may hold the package lock for a while.
lock=(-o DPkg::Lock::Timeout=300)
$sudo apt-get "${lock[@]}" update -qq </dev/null
$sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null
