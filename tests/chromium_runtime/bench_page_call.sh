#!/usr/bin/env bash
# The page-call benchmark in the real browser, inside a Wine session: the
# bridge host (a program like Tarnwick binding functions) reaches the
# Chromium-backed stand-in through Microsoft's loader, and the site's bench
# page times its calls against the stand-in's own round trip. Prints the
# figures and their ratios.
#
#   bench_page_call.sh <build dir> <app host> <sign-in host>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
result=$(bash "$here/bench_site_run.sh" "$build" "$2" "$3" "$build/tests/chromium_runtime/bridge_host.exe" bench) || {
  echo "page call benchmark: no result"
  exit 1
}
python3 - "$result" <<'PY'
import json, sys
r = json.loads(sys.argv[1])
print(f"page call round trip over {r['calls']} calls each: floor (stand-in binding to one evaluation and back) "
      f"median {r['floorMedianMs'] * 1000:.0f} us, protocol floor (a binding and two evaluations: the echo "
      f"and the reply) median {r['protocolFloorMedianMs'] * 1000:.0f} us, through the host median "
      f"{r['hostMedianMs'] * 1000:.0f} us")
print(f"page call median ratio: {r['hostMedianMs'] / r['floorMedianMs']:.2f}")
print(f"page call protocol floor median ratio: {r['hostMedianMs'] / r['protocolFloorMedianMs']:.2f}")
print(f"page call growth ratio (last tenth / first tenth medians): "
      f"{r['hostLastTenthMedianMs'] / r['hostFirstTenthMedianMs']:.2f}")
PY
