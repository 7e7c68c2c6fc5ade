#!/usr/bin/env bash
# The release's Debian packages: lintian finds no error in either; the amd64
# package installs on this machine with dpkg, gives a working korvel, its
# manual page and its bash completion, refuses a self-update in favour of
# the package manager, and leaves nothing behind once purged; the arm64
# package's korvel runs under qemu.
#
# Usage: tests/release/package_test.sh OUTDIR VERSION DEB_VERSION SANDBOX KEY
# SANDBOX (korvel-sandbox) serves a newer release, signed with KEY, as the
# web host, so that the packaged korvel has an update to refuse.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out=$1
version=$2
deb_version=$3
sandbox=$4
key=$5
amd64="$out/korvel_${deb_version}_amd64.deb"
arm64="$out/korvel_${deb_version}_arm64.deb"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

failures=0
pass() { echo "package test: ok: $1"; }
fail() {
    echo "package test: FAILED: $1" >&2
    failures=$((failures + 1))
}

# A korvel package already on this machine is the user's: leave it alone.
if dpkg-query -W -f='${Status}' korvel 2>/dev/null | grep -q " installed"; then
    echo "package test: a korvel package is installed here already; not replacing it" >&2
    exit 1
fi

work=$(mktemp -d)
purged=false
cleanup() {
    [ "$purged" = true ] || $sudo dpkg --purge korvel >/dev/null 2>&1 || true
    rm -rf -- "$work"
}
trap cleanup EXIT
mkdir -p "$work/home"
# Every korvel run here has a home of its own and a loopback API address.
korvel_env=(env -i PATH=/usr/bin:/bin HOME="$work/home" KORVEL_API_URL=http://127.0.0.1:9)

# Errors fail the test; warnings are shown (the README says why each stays).
if lintian --fail-on error "$amd64" "$arm64"; then pass "lintian finds no error"; else fail "lintian found errors"; fi

for deb in "$amd64" "$arm64"; do
    depends=$(dpkg-deb -f "$deb" Depends)
    if [[ $depends =~ ^libc6\ \(\>=\ 2\.[0-9]+\)$ ]]; then pass "$(basename "$deb"): Depends: $depends"
    else fail "$(basename "$deb"): Depends is '$depends'"; fi
    if [[ $(dpkg-deb -f "$deb" Version) == "$deb_version" ]]; then pass "version $deb_version"; else fail "version"; fi
done

$sudo dpkg -i "$amd64" >/dev/null
mapfile -t shipped < <(dpkg -L korvel | while read -r path; do [ -d "$path" ] || echo "$path"; done)

if [[ $("${korvel_env[@]}" /usr/bin/korvel version 2>&1) == *"$version"* ]]; then pass "korvel version"
else fail "korvel version does not name $version"; fi

if [[ $(man -w korvel 2>&1) == /usr/share/man/man1/korvel.1.gz ]]; then pass "man -w korvel"
else fail "man -w korvel gives '$(man -w korvel 2>&1)'"; fi

# A fresh bash with bash-completion loaded, as an interactive shell has it,
# asked what follows "korvel ser".
# shellcheck disable=SC2016  # the script is the inner bash's, expanded there
completed=$(env -i PATH=/usr/bin:/bin HOME="$work/home" KORVEL_API_URL=http://127.0.0.1:9 bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    _completion_loader korvel
    function=$(complete -p korvel | sed -E "s/.* -F ([^ ]+) .*/\1/")
    COMP_WORDS=(korvel ser) COMP_CWORD=1 COMP_LINE="korvel ser" COMP_POINT=10
    "$function" korvel ser korvel
    printf "%s\n" "${COMPREPLY[@]}"')
if [[ $completed == service ]]; then pass "bash completes korvel ser<TAB> to service"
else fail "bash completes korvel ser<TAB> to '$completed'"; fi

# A newer release on a web host of this machine: the sandbox, reached as
# korvel.cloud through itself as the proxy, with a certificate for that name.
mkdir -p "$work/web" "$work/pki"
cp -- "$out"/* "$work/web/"
rm -f -- "$work/web/version.json" "$work/web/version.json.sig"
"$root/tools/write-manifest.sh" "$key" "$work/web" 99.0.0 2099-01-01 >/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=korvel.cloud \
    -addext "subjectAltName=DNS:korvel.cloud,IP:127.0.0.1" \
    -keyout "$work/pki/key.pem" -out "$work/pki/cert.pem" 2>/dev/null
mkfifo "$work/sandbox.in"
"$sandbox" --port 0 --tls-cert "$work/pki/cert.pem" --tls-key "$work/pki/key.pem" --web-root "$work/web" \
    --exit-on-stdin-eof <"$work/sandbox.in" >"$work/sandbox.out" 2>/dev/null &
exec {hold}>"$work/sandbox.in"
for _ in $(seq 100); do [ -s "$work/sandbox.out" ] && break; sleep 0.1; done
port=$(grep -o '[0-9]*$' "$work/sandbox.out" | head -1)
status=0
update=$(env -i PATH=/usr/bin:/bin HOME="$work/home" KORVEL_API_URL="https://127.0.0.1:$port" \
    HTTPS_PROXY="http://127.0.0.1:$port" SSL_CERT_FILE="$work/pki/cert.pem" /usr/bin/korvel update 2>&1) || status=$?
exec {hold}>&-
expected="/usr/bin/korvel was installed by dpkg; update korvel through that package manager instead"
if [[ $status -eq 1 && $update == *"New version available: 99.0.0"*"$expected"* ]]; then pass "korvel update refuses"
else fail "korvel update gave status $status: $update"; fi
if cmp -s /usr/bin/korvel "$out/korvel-linux-amd64"; then pass "the packaged korvel is untouched"
else fail "korvel update changed /usr/bin/korvel"; fi

$sudo dpkg --purge korvel >/dev/null
purged=true
left=()
for path in "${shipped[@]}"; do [ -e "$path" ] && left+=("$path"); done
[ -d /usr/share/doc/korvel ] && left+=(/usr/share/doc/korvel)
if [ ${#left[@]} -eq 0 ] && ! dpkg-query -W korvel >/dev/null 2>&1; then pass "purge leaves nothing"
else fail "left after purge: ${left[*]}"; fi

dpkg-deb -x "$arm64" "$work/arm64"
if [[ $("${korvel_env[@]}" /usr/bin/qemu-aarch64-static "$work/arm64/usr/bin/korvel" version 2>&1) == *"$version"* ]]; then
    pass "the arm64 package's korvel runs under qemu"
else fail "the arm64 package's korvel under qemu"; fi

[ "$failures" -eq 0 ] || { echo "package test: $failures failed" >&2; exit 1; }
