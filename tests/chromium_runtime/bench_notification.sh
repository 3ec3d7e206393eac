#!/usr/bin/env bash
# The notification benchmark in the real browser, inside a Wine session: the
# shipped Tarnwick.exe with the Chromium-backed stand-in, an app page timing
# `new Notification(...)` to its `show` (the stand-in's binding, the
# program's handler and its balloon, the report back) against the stand-in's
# own round trip from the same page (its binding to one evaluation and
# back). Prints the figures and the ratio of the medians.
#
#   bench_notification.sh <build dir> <app host> <sign-in host>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
result=$(bash "$here/bench_site_run.sh" "$build" "$2" "$3" "$build/bin/Tarnwick.exe" bench_notify) || {
  echo "notification benchmark: no result"
  exit 1
}
python3 - "$result" <<'PY'
import json, sys
r = json.loads(sys.argv[1])
print(f"notification shown over {r['count']} notifications (one per {r['gapMs']} ms, the balloon's pace): "
      f"new Notification to onshow median {r['shownMedianMs'] * 1000:.0f} us "
      f"(min {r['shownMinMs'] * 1000:.0f}, max {r['shownMaxMs'] * 1000:.0f}); floor (stand-in binding to one "
      f"evaluation and back, {r['floorCount']} round trips between them) median {r['floorMedianMs'] * 1000:.0f} us")
print(f"notification shown median ratio: {r['shownMedianMs'] / r['floorMedianMs']:.2f}")
PY
