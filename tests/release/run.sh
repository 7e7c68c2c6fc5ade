#!/usr/bin/env bash
# The release test: makes a release of this commit with scripts/release.sh,
# signed with the throwaway key of a build directory configured with the
# tests, and runs korvel_release_tests against it (the arm64 executable
# under qemu, an older korvel updating itself from it).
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

ninja -C "$build" korvel_release_tests
# Five minutes is far more than the tests need, qemu included; a hang ends
# here rather than stalling CI.
KORVEL_RELEASE_DIR="$work/out" KORVEL_RELEASE_VERSION="$version" \
    KORVEL_RELEASE_COMMIT="$(git -C "$root" rev-parse --short=7 HEAD)" \
    KORVEL_RELEASE_DATE="$(git -C "$root" log -1 --format=%cs)" \
    timeout 300 "$build/tests/korvel_release_tests"
