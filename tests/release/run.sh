#!/usr/bin/env bash
# The release test: makes a release of this commit with scripts/release.sh,
# signed with the throwaway key of a build directory configured with the
# tests, and runs korvel_release_tests against it (the arm64 executable
# under qemu, a korvel of before the signed manifest and one of this commit
# updating themselves from it).
#
# Usage: tests/release/run.sh [BUILD_DIR]   (default build; scripts/test.sh makes it)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
key="$build/tests/update-release/release.key"
if [[ ! -f $key ]]; then
    echo "$0: no test release key in $build; configure it with the tests first (scripts/test.sh)" >&2
    exit 1
fi

work="$build/release-test"
rm -rf -- "$work"
version="0.0.0-release-test"
"$root/scripts/release.sh" "$version" "$key" "$work/out"

# A korvel as released before the manifest was signed: it reads only the
# manifest's version and checks the signed digest file. Built from that
# commit's files (no checkout, so no repository state changes), for the web
# host the tests reach through the sandbox and trusting the tests' key.
old_commit=c334809
old_version=0.0.0-before-signed-manifest
mkdir -p -- "$work/old-source"
git -C "$root" archive "$old_commit" | tar -x -C "$work/old-source"
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Unoptimized: it shares no object with the builds before it (its paths
# differ), and at -O3 it would cost CI minutes for no part of what is tested.
cmake -S "$work/old-source" -B "$work/old-build" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O0 -DNDEBUG" \
    -DKORVEL_TESTS=OFF -DKORVEL_VERSION="$old_version" -DKORVEL_WEB_HOST=localhost \
    -DKORVEL_UPDATE_PUBLIC_KEY="$("$root/tools/release-public-key.sh" "$key")" >/dev/null
ninja -C "$work/old-build" korvel

ninja -C "$build" korvel_release_tests
# Five minutes is far more than the tests need, qemu included; a hang ends
# here rather than stalling CI.
deb_version=$("$root/tools/debian-version.sh" "$version")
KORVEL_RELEASE_DIR="$work/out" KORVEL_RELEASE_VERSION="$version" KORVEL_RELEASE_DEB_VERSION="$deb_version" \
    KORVEL_RELEASE_OLD_KORVEL="$work/old-build/korvel" KORVEL_RELEASE_OLD_VERSION="$old_version" \
    KORVEL_RELEASE_COMMIT="$(git -C "$root" rev-parse --short=7 HEAD)" \
    KORVEL_RELEASE_DATE="$(git -C "$root" log -1 --format=%cs)" \
    timeout 300 "$build/tests/korvel_release_tests"

# The packages: lintian, then the amd64 one installed on this machine and
# purged again, and the arm64 one's korvel under qemu.
timeout 300 "$root/tests/release/package_test.sh" "$work/out" "$version" "$deb_version" "$build/korvel-sandbox" "$key"
