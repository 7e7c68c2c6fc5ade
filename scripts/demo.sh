#!/usr/bin/env bash
# Installs what the build needs, builds korvel and the local sandbox, and runs
# korvel's main job against the sandbox: log in, list the services, show one
# VPS, stop and start it (waiting each time), price and order a new VPS, show
# the credits it was paid from, set up a custom domain, and run two commands
# on a VPS; then a second account beside the first, through a profile.
# Nothing touches your real ~/.korvel or the network.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
KORVEL_TARGETS="korvel korvel-sandbox" "$root/scripts/build.sh" "$root/build" >/dev/null
korvel="$root/build/korvel"
sandbox="$root/build/korvel-sandbox"

work="$(mktemp -d)"
cleanup() {
    for p in "${pid:-}" "${team_pid:-}"; do [ -n "$p" ] && kill "$p" 2>/dev/null; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$sandbox" --port 0 --allow-shell </dev/null >"$work/ready" 2>"$work/sandbox.log" &
pid=$!
for _ in $(seq 100); do [ -s "$work/ready" ] && break; sleep 0.05; done
line="$(head -n1 "$work/ready")"
[ -n "$line" ] || { echo "korvel-sandbox did not start:" >&2; cat "$work/sandbox.log" >&2; exit 1; }
export KORVEL_API_URL="${line##* }"
export HOME="$work/home"
mkdir -p "$HOME"
printf '\033[2mkorvel-sandbox on %s, HOME=%s\033[0m\n' "$KORVEL_API_URL" "$HOME"

step() { printf '\n\033[1m$ korvel'; printf ' %q' "$@"; printf '\033[0m\n'; "$korvel" "$@"; }
step version
step auth
step auth status
step service list
step service info "Web Production"
step stop "Web Production" --wait
step service list
step start "Web Production" --wait
step price --cpu 2 --ram 2G --storage 20G --bandwidth 40
step credit
step --yes service create --name demo-box --cpu 2 --ram 2G --storage 20G
step service list
step credit
step credit history

# Custom domains: buy the add-on for a VPS that lacks it, pay the invoice
# (the sandbox's stand-in for paying it in a browser), then add a domain,
# which shows the DNS records to create, verify it and list the result.
step domain enable "Dev Box" --yes | tee "$work/enable.out"
invoice="$(grep -o 'INV-[0-9A-F]*' "$work/enable.out" | head -n1)"
curl -fsS -X POST "$KORVEL_API_URL/__sandbox/addon/pay" -d "{\"invoice_id\":\"$invoice\"}" >/dev/null
printf '\033[2m(invoice %s paid in the sandbox)\033[0m\n' "$invoice"
step domain add "Dev Box" app.devbox.example.com
step domain verify app.devbox.example.com
step domain list "Dev Box"

# exec runs each command in the VPS's one persistent shell (a real /bin/sh
# here, hence --allow-shell above): what one call exports, and where it
# changes to, is still there for the next.
step exec "Web Production" 'export GREETING="hello from the VPS" && mkdir -p project && cd project'
step exec "Web Production" 'echo "$GREETING, in $(basename "$(pwd)")"'

# Two accounts side by side: a second sandbox serves the team account, and a
# profile points at it. KORVEL_API_URL wins over every profile's address, so
# from here on the default profile takes the first sandbox's address from
# config.json instead; every address stays on this machine.
"$sandbox" --port 0 --seed team --token team-token </dev/null >"$work/team-ready" 2>"$work/team.log" &
team_pid=$!
for _ in $(seq 100); do [ -s "$work/team-ready" ] && break; sleep 0.05; done
team_line="$(head -n1 "$work/team-ready")"
[ -n "$team_line" ] || { echo "the second korvel-sandbox did not start:" >&2; cat "$work/team.log" >&2; exit 1; }
printf '{"api_url": "%s"}\n' "$KORVEL_API_URL" >"$HOME/.korvel/config.json"
unset KORVEL_API_URL
step profile add team --api-url "${team_line##* }"
printf '\n\033[1m$ echo team-token | korvel --profile team auth --with-token\033[0m\n'
echo team-token | "$korvel" --profile team auth --with-token
step profile list
step --profile team service list
step profile use team
step auth status
step profile use default
step service list
