#!/usr/bin/env bash
# tools/debian-version.sh against a table: what maps, to what, and what is
# refused (status 2, nothing on standard output).
# Usage: debian_version_test.sh PATH_TO_debian-version.sh
set -uo pipefail
map=$1
failures=0
while read -r given expected; do
    [[ -z $given || $given == \#* ]] && continue
    [[ $given == "''" ]] && given=""
    got=$("$map" "$given" 2>/dev/null)
    status=$?
    if [[ $expected == refused ]]; then
        [[ $status -eq 2 && -z $got ]] && continue
    else
        [[ $status -eq 0 && $got == "$expected" ]] && continue
    fi
    echo "debian-version '$given': got '$got' (status $status), want $expected" >&2
    failures=$((failures + 1))
done <<'TABLE'
v1.2.3                 1.2.3
1.2.3                  1.2.3
v10.20.30              10.20.30
v1.2.3-rc1             1.2.3~rc1
v1.2.3-rc.1            1.2.3~rc.1
v1.2.3-beta-2          1.2.3~beta.2
0.0.0-release-test     0.0.0~release.test
v1.2.3-dirty           refused
v1.2.3-rc1-dirty       refused
v1.2.3-4-gabc1234      refused
v1.2.3-4-gabc1234-dirty refused
1.2                    refused
v1.2.3.4               refused
v1.2.3+build5          refused
v1.2.3-                refused
v1.2.3-rc_1            refused
V1.2.3                 refused
''                     refused
TABLE
exit $((failures > 0))
