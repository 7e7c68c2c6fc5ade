#!/usr/bin/env bash
# Times korvel's start-up against /bin/true with hyperfine and prints how far
# each command is behind it. Usage: bench/startup.sh [path/to/korvel]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
korvel="${1:-$root/build/korvel}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

hyperfine -N --warmup 50 --runs 1000 --export-json "$out/startup.json" \
  -n true /bin/true \
  -n version "$korvel version" \
  -n price "$korvel price --cpu 2 --ram 2G" >/dev/null

python3 - "$out/startup.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
base = results["true"]["mean"]
print(f"{'command':<10} {'mean':>10} {'stddev':>10} {'over /bin/true':>15} {'ratio':>7}")
for name in ("true", "version", "price"):
    r = results[name]
    print(f"{name:<10} {r['mean']*1e3:>8.3f}ms {r['stddev']*1e3:>8.3f}ms "
          f"{(r['mean']-base)*1e3:>13.3f}ms {r['mean']/base:>7.2f}")
PY
