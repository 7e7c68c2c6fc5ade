#!/usr/bin/env bash
# Times `korvel service list --json` against korvel-sandbox with each of its
# three list endpoints answering after the same delay, beside the same
# listing by `hcloud server list -o json` against a loopback stub that serves
# as many servers with the same delay per request. With the three requests
# in flight at once, korvel should cost about one delay, not three.
#
# Usage: bench/service_list.sh [build-dir] [delay-ms] [servers]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
delay="${2:-200}"
count="${3:-40}"
korvel="$build/korvel"
sandbox_bin="$build/korvel-sandbox"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

for tool in hyperfine hcloud python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

# Starts a server whose standard input is a pipe this script holds open (it
# stops when the script ends), waits for its first line and sets `port` to
# the port that line names.
start_server() {  # name, command...
  local name="$1" fd; shift
  mkfifo "$work/$name.in"
  "$@" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!)
  exec {fd}>"$work/$name.in"
  for _ in $(seq 300); do
    [ -s "$work/$name.out" ] && break
    sleep 0.1
  done
  port="$(grep -o '[0-9]*$' "$work/$name.out" | head -1)"
  [ -n "$port" ] || { echo "$name did not start:" >&2; cat "$work/$name.err" >&2; exit 1; }
}

# The sandbox: $count VPS, nothing else, and the same delay on all three lists.
token="bench-token-0123456789"
start_server sandbox "$sandbox_bin" --port 0 --token "$token" --seed empty --exit-on-stdin-eof
sandbox_url="http://127.0.0.1:$port"
python3 - "$count" >"$work/state.json" <<'PY'
import json, sys
n = int(sys.argv[1])
vps = [{"id": f"id-{i}", "name": f"vm-{i}", "display_name": "", "status": "RUNNING", "vcpu": 2,
        "ram": 4096, "storage": 40, "storage_type": "NVMe", "bandwidth": 20, "price": 60000,
        "expired_at": "2027-01-15T10:00:00Z", "region": "ID-BANTEN-02", "node": "bnt-node-01",
        "ipv4_public": f"203.0.113.{i % 250 + 1}", "ipv4_local": f"10.20.0.{i % 250 + 1}",
        "domain": f"vm-{i}.korvel.app", "custom_domain_enabled": 0, "custom_domain_price": 10000}
       for i in range(n)]
print(json.dumps({"vps": vps}))
PY
# Control calls to the sandbox: method, path, optional body file.
cat >"$work/ctl.py" <<'PY'
import sys, urllib.request
body = open(sys.argv[3], "rb").read() if len(sys.argv) > 3 else None
urllib.request.urlopen(urllib.request.Request(sys.argv[1], data=body, method=sys.argv[2])).read()
PY
ctl() { python3 "$work/ctl.py" "$sandbox_url/__sandbox/$2" "$1" "${@:3}"; }
ctl POST state "$work/state.json"
for kind in vps/list containers/list github/deployments; do
  printf '{"method":"GET","path":"/%s","delay_ms":%s}\n' "$kind" "$delay"
done | python3 -c 'import json,sys; print(json.dumps([json.loads(l) for l in sys.stdin]))' >"$work/delayed.json"

home="$work/home"
mkdir -p "$home/.korvel" && chmod 700 "$home/.korvel"
printf '{"access_token":"%s"}\n' "$token" >"$home/.korvel/credentials"
chmod 600 "$home/.korvel/credentials"
[ "$(HOME="$home" KORVEL_API_URL="$sandbox_url" "$korvel" service list --json | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')" = "$count" ] \
  || { echo "korvel did not list $count VPS" >&2; exit 1; }

# The stub for hcloud, with the same delay on every request it answers.
start_server stub python3 "$root/bench/hcloud_stub.py" "$count" "$delay"
hcloud_env=(env HOME="$home" HCLOUD_ENDPOINT="http://127.0.0.1:$port/v1"
            HCLOUD_TOKEN="$(printf 'x%.0s' $(seq 64))")
[ "$("${hcloud_env[@]}" hcloud server list -o json | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')" = "$count" ] \
  || { echo "hcloud did not list $count servers" >&2; exit 1; }

run_korvel="env HOME=$home KORVEL_API_URL=$sandbox_url $korvel service list --json"
run_hcloud="${hcloud_env[*]} hcloud server list -o json"
ctl_command="python3 $work/ctl.py $sandbox_url/__sandbox/faults"

hyperfine -N --warmup 3 --runs 30 --export-json "$work/list.json" \
  --prepare "$ctl_command DELETE" -n "korvel, no delay" "$run_korvel" \
  --prepare "$ctl_command POST $work/delayed.json" -n "korvel, 3 lists x ${delay}ms" "$run_korvel" \
  --prepare "true" -n "hcloud, ${delay}ms per request" "$run_hcloud" >/dev/null

python3 - "$work/list.json" "$delay" "$count" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
delay, count = int(sys.argv[2]) / 1000, int(sys.argv[3])
print(f"{count} services, delay {delay*1e3:.0f} ms per request")
print(f"{'command':<28} {'mean':>10} {'stddev':>10} {'in delays':>10}")
for r in results:
    print(f"{r['command']:<28} {r['mean']*1e3:>8.1f}ms {r['stddev']*1e3:>8.1f}ms {r['mean']/delay:>10.2f}")
base, delayed, hcloud = (r["mean"] for r in results)
print(f"korvel delayed - korvel no delay: {(delayed-base)*1e3:.1f} ms "
      f"({(delayed-base)/delay:.2f} delays; one after the other would be 3)")
print(f"korvel / hcloud (both delayed): {delayed/hcloud:.2f}")
PY
