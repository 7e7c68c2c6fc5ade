#!/usr/bin/env bash
# Prints the value of the build setting KORVEL_UPDATE_PUBLIC_KEY for a
# release signing key: base64 of the raw 32-byte Ed25519 public key (the
# last 32 bytes of its DER form).
#
# Usage: tools/release-public-key.sh KEY   (private key, or public key in PEM)
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: $0 KEY" >&2
    exit 2
fi
key=$1
if grep -q "PUBLIC KEY" -- "$key"; then
    der=$(openssl pkey -pubin -in "$key" -outform DER | openssl base64 -A)
else
    der=$(openssl pkey -in "$key" -pubout -outform DER | openssl base64 -A)
fi
# An Ed25519 public key in DER is a 12-byte header and the 32-byte key; 12
# bytes are 16 base64 characters, so the key's own base64 follows them.
if [[ ${#der} -ne 60 || ${der:0:16} != MCowBQYDK2VwAyEA ]]; then
    echo "$0: $key is not an Ed25519 key" >&2
    exit 1
fi
echo "${der:16}"
