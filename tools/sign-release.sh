#!/usr/bin/env bash
# Signs a release executable for korvel's self-update.
#
# Usage: tools/sign-release.sh PRIVATE_KEY EXECUTABLE
#
# Writes EXECUTABLE.sha256 (one line as sha256sum writes it: the digest, two
# blanks, the file name) and EXECUTABLE.sha256.sig (the Ed25519 signature of
# that digest file, base64 on one line, made by tools/sign-file.sh). Publish
# both beside the executable.
# PRIVATE_KEY is an Ed25519 key in PEM, made once with
#     openssl genpkey -algorithm ed25519 -out release.key
# and kept out of the repository; tools/release-public-key.sh gives the
# value of KORVEL_UPDATE_PUBLIC_KEY for builds that accept its signatures.
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 PRIVATE_KEY EXECUTABLE" >&2
    exit 2
fi
key=$1
executable=$2
[[ -f $key ]] || { echo "$0: no key file $key" >&2; exit 1; }
[[ -f $executable ]] || { echo "$0: no executable $executable" >&2; exit 1; }

dir=$(dirname -- "$executable")
name=$(basename -- "$executable")
digest=$executable.sha256
signature=$executable.sha256.sig

# Made under a temporary name first, so a failure leaves no half-made pair.
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
(cd -- "$dir" && sha256sum -- "$name") >"$work/digest"
"$(dirname -- "$0")/sign-file.sh" "$key" "$work/digest"
mv -f -- "$work/digest" "$digest"
mv -f -- "$work/digest.sig" "$signature"
echo "wrote $digest and $signature"
