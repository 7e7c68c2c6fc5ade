#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# With --release, also what scripts/release.sh and its test need: the ARM64
# cross compiler, OpenSSL and c-ares of the arm64 architecture (multiarch),
# qemu to run the arm64 executable, and lintian to check the packages.
# Safe to run again: apt-get skips what is already there, and nothing prompts.
set -euo pipefail

packages=(
  build-essential cmake ninja-build git pkg-config ccache
  libboost-dev libboost-system-dev libssl-dev libc-ares-dev
  nlohmann-json3-dev libfmt-dev libyaml-cpp-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  hyperfine openssl curl hcloud-cli python3
  bash-completion zsh fish groff-base man-db
)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

refresh=false
if [ "${1:-}" = "--release" ]; then
  packages+=(g++-aarch64-linux-gnu libssl-dev:arm64 libc-ares-dev:arm64 qemu-user-static file lintian)
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64
    refresh=true
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ "$refresh" = false ] && exit 0

export DEBIAN_FRONTEND=noninteractive
# The machine's package database may be busy with another install: wait for
# it rather than fail.
apt=(apt-get -o DPkg::Lock::Timeout=600)
$sudo "${apt[@]}" update -qq </dev/null
[ ${#missing[@]} -eq 0 ] && exit 0
$sudo "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null
