#!/usr/bin/env bash
# One run of the scale figures: `korvel service list` (table and --json)
# against `curl` fetching the same three bodies from the same korvel-sandbox,
# for 10,000 and 100,000 VPS (wall time and peak memory), then korvel's
# start-up against /bin/true. Everything stays on loopback.
#
# Usage: bench/scale.sh [build-dir] [korvel-binary]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
korvel="${2:-$build/korvel}"
sandbox_bin="$build/korvel-sandbox"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

for tool in hyperfine curl python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

# The sandbox reads its standard input from a pipe this script holds open,
# so it stops when the script ends.
token="bench-token-0123456789"
mkfifo "$work/sandbox.in"
"$sandbox_bin" --port 0 --token "$token" --seed empty --exit-on-stdin-eof \
  <"$work/sandbox.in" >"$work/sandbox.out" 2>/dev/null &
pids+=($!)
exec {hold}>"$work/sandbox.in"
for _ in $(seq 300); do [ -s "$work/sandbox.out" ] && break; sleep 0.1; done
port="$(grep -o '[0-9]*$' "$work/sandbox.out" | head -1)"
[ -n "$port" ] || { echo "the sandbox did not start" >&2; exit 1; }
url="http://127.0.0.1:$port"

home="$work/home"
mkdir -p "$home/.korvel" && chmod 700 "$home/.korvel"
printf '{"access_token":"%s"}\n' "$token" >"$home/.korvel/credentials"
chmod 600 "$home/.korvel/credentials"

load_state() {  # count
  python3 - "$1" "$url" <<'PY'
import json, sys, urllib.request
n, url = int(sys.argv[1]), sys.argv[2]
vps = [{"id": f"3f2a9c4e-{i:04x}-4b1d-9e8f-{0x9a0000000000 + i:012x}", "name": f"vm-{i}",
        "display_name": f"web server {i}", "status": ("RUNNING", "STOPPED")[i % 2], "vcpu": 2,
        "ram": 4096, "storage": 40, "storage_type": "NVMe", "bandwidth": 20, "price": 60000,
        "expired_at": "2027-01-15T10:00:00Z", "region": "ID-BANTEN-02", "node": "bnt-node-01",
        "ipv4_public": f"203.0.113.{i % 250 + 1}", "ipv4_local": f"10.20.0.{i % 250 + 1}",
        "domain": f"vm-{i}.korvel.app", "custom_domain_enabled": 0, "custom_domain_price": 10000}
       for i in range(n)]
body = json.dumps({"vps": vps}).encode()
urllib.request.urlopen(urllib.request.Request(url + "/__sandbox/state", data=body, method="POST")).read()
PY
}

run_korvel=(env HOME="$home" KORVEL_API_URL="$url" "$korvel" service list)
run_curl=(curl -sf -H "Authorization: Bearer $token" -o /dev/null -o /dev/null -o /dev/null
          "$url/vps/list" "$url/containers/list" "$url/github/deployments")

peak_kb() {  # command... -> peak resident set in KiB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}

printf '%-8s %-20s %10s %10s %10s %10s %12s\n' VPS command wall "vs curl" "peak MB" "vs answer" "answer MB"
for count in 10000 100000; do
  load_state "$count"
  answer=$(curl -s -H "Authorization: Bearer $token" "$url/vps/list" | wc -c)
  listed=$("${run_korvel[@]}" --json | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')
  [ "$listed" = "$count" ] || { echo "korvel listed $listed of $count VPS" >&2; exit 1; }
  runs=$((count > 10000 ? 5 : 20))
  hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/wall-$count.json" \
    -n curl "$(printf '%q ' "${run_curl[@]}")" \
    -n "korvel service list" "${run_korvel[*]}" \
    -n "korvel service list --json" "${run_korvel[*]} --json" >/dev/null
  for name in curl "korvel service list" "korvel service list --json"; do
    case "$name" in
      curl) peak=$(peak_kb "${run_curl[@]}") ;;
      *--json) peak=$(peak_kb "${run_korvel[@]}" --json) ;;
      *) peak=$(peak_kb "${run_korvel[@]}") ;;
    esac
    python3 - "$work/wall-$count.json" "$name" "$peak" "$answer" "$count" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
name, peak_kb, answer, count = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
mean, base = results[name]["mean"], results["curl"]["mean"]
print(f"{count:<8} {name:<20.26} {mean*1e3:>8.1f}ms {mean/base:>9.2f}x {peak_kb/1024:>10.1f} "
      f"{peak_kb*1024/answer:>9.2f}x {answer/1e6:>12.1f}")
PY
  done
done

hyperfine -N --warmup 50 --runs 500 --export-json "$work/startup.json" \
  -n true /bin/true -n version "$korvel version" -n price "$korvel price --cpu 2 --ram 2G" -n help "$korvel help" >/dev/null
python3 - "$work/startup.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
base = results["true"]["mean"]
print()
print(f"{'start-up':<10} {'mean':>10} {'vs /bin/true':>13}")
for name in ("true", "version", "price", "help"):
    print(f"{name:<10} {results[name]['mean']*1e3:>8.3f}ms {results[name]['mean']/base:>12.2f}x")
PY
