#!/usr/bin/env bash
# Prints the Debian version of a release VERSION: "v1.2.3" and "1.2.3" give
# "1.2.3", a pre-release "v1.2.3-rc1" gives "1.2.3~rc1" so that it sorts
# before the release it leads to (further hyphens become dots: a hyphen in a
# Debian version would start a revision). Anything else is refused with
# status 2, a build of uncommitted changes ("-dirty") and a commit past a tag
# ("1.2.3-4-gabc1234", which would sort before the tag) among them: such a
# build has no place in a package archive.
#
# Usage: tools/debian-version.sh VERSION
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: $0 VERSION" >&2
    exit 2
fi
refuse() {
    echo "$0: VERSION '$1' has no Debian version: $2" >&2
    exit 2
}
version=${1#v}
if [[ ! $version =~ ^([0-9]+\.[0-9]+\.[0-9]+)(-([0-9A-Za-z]+([.-][0-9A-Za-z]+)*))?$ ]]; then
    refuse "$1" "it must be MAJOR.MINOR.PATCH, with an optional v before it and -PRERELEASE after it"
fi
release=${BASH_REMATCH[1]}
pre=${BASH_REMATCH[3]}
if [[ -z $pre ]]; then
    echo "$release"
    exit 0
fi
if [[ $pre =~ (^|[.-])dirty([.-]|$) ]]; then
    refuse "$1" "it was built from uncommitted changes"
fi
if [[ $pre =~ ^[0-9]+-g[0-9a-f]+ ]]; then
    refuse "$1" "it names a commit past a tag"
fi
echo "$release~${pre//-/.}"
