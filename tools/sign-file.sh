#!/usr/bin/env bash
# Signs one file of a release for korvel's self-update.
#
# Usage: tools/sign-file.sh PRIVATE_KEY FILE
#
# Writes FILE.sig: the Ed25519 signature of FILE's exact bytes, base64 on
# one line. korvel checks the digest files of the executables
# (tools/sign-release.sh) and the version manifest (scripts/release.sh) this
# way. PRIVATE_KEY is the release signing key in PEM.
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 PRIVATE_KEY FILE" >&2
    exit 2
fi
key=$1
file=$2
[[ -f $key ]] || { echo "$0: no key file $key" >&2; exit 1; }
[[ -f $file ]] || { echo "$0: no file $file" >&2; exit 1; }

# Written under a temporary name first, so a failure leaves no half-made
# signature beside the file.
openssl pkeyutl -sign -rawin -inkey "$key" -in "$file" | openssl base64 -A >"$file.sig.tmp"
echo >>"$file.sig.tmp"
mv -f -- "$file.sig.tmp" "$file.sig"
