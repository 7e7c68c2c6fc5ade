#!/usr/bin/env bash
# Wall time of `korvel service list` and `korvel service info` over HTTPS with
# a 50 ms round trip, cold (no stored TLS session, no DNS cache) and warm (a
# session kept from the run before), beside curl making the same requests,
# and read in round trips. The round trip comes from bench/delay_relay.py in
# front of korvel-sandbox, since the kernel here has no netem; everything
# stays on loopback.
#
# Usage: bench/latency.sh [build-dir] [korvel-binary]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
korvel="${2:-$build/korvel}"
sandbox_bin="$build/korvel-sandbox"
relay="$root/bench/delay_relay.py"
rtt_ms=50
runs=10
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

for tool in hyperfine curl python3 openssl timeout; do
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
  # shellcheck disable=SC2034  # never written to: held open until the script ends
  exec {fd}>"$work/$name.in"
  for _ in $(seq 300); do
    [ -s "$work/$name.out" ] && break
    sleep 0.1
  done
  port="$(grep -o '[0-9]*$' "$work/$name.out" | head -1)"
  [ -n "$port" ] || { echo "$name did not start:" >&2; cat "$work/$name.err" >&2; exit 1; }
}

# A certificate for this run only, for the address korvel is given.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
cert="$work/cert.pem"

token="bench-token-0123456789"
start_server sandbox "$sandbox_bin" --port 0 --token "$token" --seed demo --exit-on-stdin-eof \
  --tls-cert "$cert" --tls-key "$work/key.pem"
sandbox_url="https://127.0.0.1:$port"
start_server relay python3 "$relay" "$port" "$rtt_ms"
url="https://127.0.0.1:$port"

# The floor: a plain HTTP sandbox behind a relay of its own, where one GET on
# a new connection costs the connect and the request, two round trips.
start_server plain "$sandbox_bin" --port 0 --token "$token" --seed empty --exit-on-stdin-eof
start_server plain-relay python3 "$relay" "$port" "$rtt_ms"
plain_url="http://127.0.0.1:$port"

home="$work/home"
mkdir -p "$home/.korvel" && chmod 700 "$home/.korvel"
printf '{"access_token":"%s"}\n' "$token" >"$home/.korvel/credentials"
chmod 600 "$home/.korvel/credentials"

ctl() {  # method, path under /__sandbox/ -> the answer, straight from the sandbox
  curl -sf --max-time 10 --cacert "$cert" -X "$1" "$sandbox_url/__sandbox/$2"
}
korvel_env=(env HOME="$home" SSL_CERT_FILE="$cert" KORVEL_API_URL="$url")

# A VPS of the seeded account to ask about.
name="$(ctl GET state | python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["vps"][0]["name"])')"

# The GETs each korvel command makes, as the sandbox saw them, so curl makes
# the same ones.
requests_of() {  # korvel arguments... -> the targets it requested, one a line
  ctl DELETE requests >/dev/null
  timeout 30 "${korvel_env[@]}" "$korvel" "$@" >/dev/null \
    || { echo "korvel $* failed through the relay" >&2; exit 1; }
  ctl GET requests | python3 -c '
import json, sys
for r in json.load(sys.stdin):
    if r["method"] != "GET":
        sys.exit("korvel made a " + r["method"] + " request")
    print(r["target"])'
}
mapfile -t list_paths < <(requests_of service list)
mapfile -t info_paths < <(requests_of service info "$name")
if [ "${#list_paths[@]}" -eq 0 ] || [ "${#info_paths[@]}" -eq 0 ]; then
  echo "korvel made no requests the sandbox saw" >&2; exit 1
fi

curl_cmd() {  # curl options... -- targets... -> one command line for hyperfine
  local opts=() targets=()
  while [ "$1" != -- ]; do opts+=("$1"); shift; done
  shift
  for target in "$@"; do targets+=(-o /dev/null "$url$target"); done
  printf '%q ' curl -sf --max-time 20 --cacert "$cert" -H "Authorization: Bearer $token" \
    "${opts[@]}" "${targets[@]}"
}
run_list="$(printf '%q ' "${korvel_env[@]}" "$korvel" service list)"
run_info="$(printf '%q ' "${korvel_env[@]}" "$korvel" service info "$name")"
forget="rm -f $home/.korvel/tls-sessions.json $home/.korvel/dns-cache.json"
# --parallel-immediate opens the three connections at once instead of
# waiting to see whether the first could carry them all.
curl_list="$(curl_cmd -Z --parallel-immediate -- "${list_paths[@]}")"
curl_info="$(curl_cmd -- "${info_paths[@]}")"
floor="$(printf '%q ' curl -sf --max-time 20 -o /dev/null -H "Authorization: Bearer $token" "$plain_url/vps/list")"

# Warm commands keep the session their warm-up run (and each run) leaves;
# cold ones forget it before every run. curl keeps nothing between runs.
timeout 120 hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/latency.json" \
  --prepare "$forget" -n "korvel service list,cold" "$run_list" \
  --prepare true -n "korvel service list,warm" "$run_list" \
  --prepare "$forget" -n "korvel service info,cold" "$run_info" \
  --prepare true -n "korvel service info,warm" "$run_info" \
  --prepare true -n "curl service list,cold" "$curl_list" \
  --prepare true -n "curl service info,cold" "$curl_info" \
  --prepare true -n "floor: 1 GET over TCP,cold" "$floor" >/dev/null
# Said beside the figures, since without a stored session warm is cold.
kept="no"
[ -s "$home/.korvel/tls-sessions.json" ] && kept="yes"

python3 - "$work/latency.json" "$rtt_ms" "$name" "${#list_paths[@]}" "${#info_paths[@]}" "$kept" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
rtt, name, n_list, n_info, kept = float(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
targets = {"korvel service list,warm": 2.3, "korvel service list,cold": 3.3}
peers = {"korvel service list": "curl service list", "korvel service info": "curl service info"}
print(f"round trip {rtt:g} ms through the relay; median of {len(results['korvel service list,cold']['times'])} runs; "
      f"service list = {n_list} GETs at once, service info {name} = {n_info} GET(s)")
print(f"{'command':<28} {'state':<5} {'median':>9} {'RTT':>6} {'mean RTT':>9} {'vs curl':>8} {'target':>8}")
for key, r in results.items():
    command, state = key.rsplit(",", 1)
    median = r["median"] * 1e3
    peer = peers.get(command)
    ratio = f"{r['median'] / results[peer + ',cold']['median']:.2f}x" if peer else ""
    target = targets.get(key)
    verdict = "" if target is None else ("met" if median / rtt <= target else "not met")
    target_text = f"<= {target:g}" if target else ""
    # The mean shows what the median hides: a warm run that found no
    # ticket left and made a full handshake.
    mean = r["mean"] * 1e3
    print(f"{command:<28} {state:<5} {median:>7.1f}ms {median / rtt:>6.2f} {mean / rtt:>9.2f} {ratio:>8} "
          f"{target_text:>8}  {verdict}".rstrip())
print(f"korvel left a TLS session in ~/.korvel/tls-sessions.json for the next run: {kept}")
PY
