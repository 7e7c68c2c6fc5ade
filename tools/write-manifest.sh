#!/usr/bin/env bash
# Writes and signs the version manifest of a release for korvel's self-update.
#
# Usage: tools/write-manifest.sh PRIVATE_KEY DIR VERSION BUILD_DATE
#
# DIR holds the release's executables, each with the .sha256 file
# tools/sign-release.sh made. Writes DIR/version.json, one line:
#     {"version": VERSION, "build_date": BUILD_DATE, "sha256": {NAME: DIGEST, ...}}
# with the digest of every executable, and DIR/version.json.sig, its
# signature (tools/sign-file.sh). korvel installs a release only when this
# signature holds and the download's digest is the one named here, so the
# version it reports is the releaser's. Korvel releases that predate the
# signature read only "version" and "build_date" and ignore the rest.
set -euo pipefail

if [[ $# -ne 4 ]]; then
    echo "usage: $0 PRIVATE_KEY DIR VERSION BUILD_DATE" >&2
    exit 2
fi
key=$1
dir=$2
version=$3
build_date=$4

# Both become JSON strings as they are: nothing that would need escaping.
for text in "$version" "$build_date"; do
    if [[ ! $text =~ ^[A-Za-z0-9][A-Za-z0-9._+-]*$ ]]; then
        echo "$0: '$text' may hold only letters, digits and . _ + -" >&2
        exit 2
    fi
done

digests=""
for digest_file in "$dir"/*.sha256; do
    [[ -f $digest_file ]] || { echo "$0: no .sha256 file in $dir" >&2; exit 1; }
    read -r digest name <"$digest_file"
    digests+="${digests:+, }\"$name\": \"$digest\""
done

# Written under a temporary name first, so a failure leaves no manifest
# without its signature.
manifest=$dir/version.json
printf '{"version": "%s", "build_date": "%s", "sha256": {%s}}\n' "$version" "$build_date" "$digests" \
    >"$manifest.tmp"
"$(dirname -- "$0")/sign-file.sh" "$key" "$manifest.tmp"
mv -f -- "$manifest.tmp.sig" "$manifest.sig"
mv -f -- "$manifest.tmp" "$manifest"
