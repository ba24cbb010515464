#!/usr/bin/env bash
# Laserfold against the reference PCL interpreter's PDF output, as whole processes on the same
# machine in one run: every stream of ../shared/corpus, the two programs interleaved, the best of
# three wall times each. Prints each stream's times and ratio, the corpus total (goal: at most
# 0.2 of the peer's time) and each full-page raster stream's ratio (goal: at most 0.35). The
# ratio of CPU time (user and system; the mean of the runs, as the kernel counts it in clock
# ticks) is printed beside: on a machine shared with other work the wall ratio moves with the
# load, as Laserfold's second thread waits for a core the peer does not need.
#   bench/laserfold_peer.sh [build-dir] [runs]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
RUNS=${2:-3}
SHARED=$ROOT/../shared
PEER=$SHARED/tools/peer/gpcl6
if [ ! -d "$SHARED/corpus" ] || [ ! -x "$PEER" ]; then
    echo "laserfold_peer: no ../shared/corpus or peer interpreter beside the checkout; skipped"
    exit 0
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

python3 - "$BUILD/laserfold/laserfold" "$PEER" "$SHARED/corpus" "$WORK" "$RUNS" <<'PY'
import os, re, subprocess, sys, time

laserfold, peer, corpus, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
out = os.path.join(work, "out.pdf")
commands = {
    "laserfold": lambda pcl: [laserfold, pcl, out, "-S"],
    "peer": lambda pcl: [peer, "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sOutputFile=" + out, pcl],
}

def wall(cmd):
    """Wall and CPU seconds of one run."""
    start = time.perf_counter()
    child = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise SystemExit(f"{cmd[0]} failed on {cmd[-1] if cmd[0] == peer else cmd[1]} ({code})")
    return seconds, usage.ru_utime + usage.ru_stime

# A stream of at least 50,000 bytes of raster rows (ESC*b#W data), most of its bytes, is a
# full-page raster stream.
TRANSFER = re.compile(rb"\x1b\*b(?:[-+0-9.]*[a-vx-z])*([0-9]+)W", re.I)
def is_full_page_raster(data):
    rows = sum(int(m.group(1)) for m in TRANSFER.finditer(data))
    return rows >= 50000 and rows >= len(data) / 2

streams = sorted(f for f in os.listdir(corpus) if f.endswith(".pcl"))
total = {"laserfold": 0.0, "peer": 0.0}
total_cpu = {"laserfold": 0.0, "peer": 0.0}
raster = []
print(f"{'stream':28} {'laserfold':>10} {'peer':>10} {'ratio':>7} {'cpu ratio':>10}")
for name in streams:
    pcl = os.path.join(corpus, name)
    best = {"laserfold": float("inf"), "peer": float("inf")}
    cpu = {"laserfold": 0.0, "peer": 0.0}
    for _ in range(runs):
        for who in ("laserfold", "peer"):   # interleaved: both see the same machine load
            seconds, used = wall(commands[who](pcl))
            best[who] = min(best[who], seconds)
            cpu[who] += used / runs
    for who in total:
        total[who] += best[who]
        total_cpu[who] += cpu[who]
    ratio = best["laserfold"] / best["peer"]
    cpu_ratio = cpu["laserfold"] / cpu["peer"] if cpu["peer"] > 0 else float("nan")
    with open(pcl, "rb") as f:
        is_raster = is_full_page_raster(f.read())
    if is_raster:
        raster.append((name, ratio))
    print(f"{name:28} {best['laserfold'] * 1000:8.1f}ms {best['peer'] * 1000:8.1f}ms {ratio:6.2f}x {cpu_ratio:9.2f}x"
          f"{'  raster' if is_raster else ''}")

print(f"{'total':28} {total['laserfold'] * 1000:8.1f}ms {total['peer'] * 1000:8.1f}ms "
      f"{total['laserfold'] / total['peer']:6.2f}x {total_cpu['laserfold'] / total_cpu['peer']:9.2f}x  (goal <= 0.20x)")
for name, ratio in raster:
    print(f"full-page raster {name:28} {ratio:6.2f}x  (goal <= 0.35x){'' if ratio <= 0.35 else '  over'}")
PY
