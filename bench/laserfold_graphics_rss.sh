#!/usr/bin/env bash
# Wall time and peak resident memory of the command-line converter on the corpus raster
# streams. Usage: bench/laserfold_graphics_rss.sh [build dir]
set -euo pipefail
BUILD=${1:-build}
EXE=$(realpath "$BUILD/laserfold/laserfold")
CORPUS=$(realpath "$(dirname "$0")/../../shared/corpus")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
printf '%-26s %-8s %10s %12s %12s\n' stream switch seconds peak_rss_kb pdf_bytes
for name in gs_ljet4_golfer gs_ljet3_snowflak gs_laserjet_waterfal raster_modes; do
  ln -sf "$CORPUS/$name.pcl" in.pcl   # relative names: a leading "/" would read as a switch
  for sw in -CSIZE -CNONE; do
    /usr/bin/time -f '%e %M' -o t.txt "$EXE" -S "$sw" in.pcl out.pdf
    read -r secs rss < t.txt
    printf '%-26s %-8s %10s %12s %12s\n' "$name" "$sw" "$secs" "$rss" "$(stat -c %s out.pdf)"
  done
done
