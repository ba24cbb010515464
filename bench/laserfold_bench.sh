#!/usr/bin/env bash
# Times the laserfold command on every corpus stream and on a generated 100 MB text stream,
# with throughput and peak resident memory from /usr/bin/time; then compares the peak memory
# of a 500-page full-page raster stream with a 5-page one (goal: within 10 %), for generated
# pages and for the corpus snowflake page repeated.
#   bench/laserfold_bench.sh [build-dir] [megabytes]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
MB=${2:-100}
EXE=$BUILD/laserfold/laserfold
GEN=$BUILD/bench/laserfold_gen
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

c++ -O2 -std=c++20 -I"$ROOT" -x c++ - -o "$WORK/gen" <<'CPP'
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "bench/laserfold_gen.h"
int main(int argc, char** argv) {
    // gen MEGABYTES (text) or gen raster PAGES
    std::string s = argc > 2 && std::strcmp(argv[1], "raster") == 0
                        ? LaserfoldRasterStream(std::atoi(argv[2]))
                        : LaserfoldTextStream(std::strtoull(argv[1], nullptr, 10) << 20);
    std::fwrite(s.data(), 1, s.size(), stdout);
}
CPP

run() { # name input [switches...]
    local name=$1 in=$2; shift 2
    local size; size=$(stat -c %s "$in")
    /usr/bin/time -f "%e %U %S %M" -o "$WORK/time" "$EXE" "$in" "$WORK/out.pdf" -S "$@"
    read -r secs user sys rss < "$WORK/time"
    # Throughput per CPU second as well: the machine may be shared.
    awk -v n="$name" -v s="$size" -v t="$secs" -v c="$(awk -v u="$user" -v y="$sys" 'BEGIN{print u+y}')" \
        -v r="$rss" -v o="$(stat -c %s "$WORK/out.pdf")" \
        'BEGIN { printf "%-26s %10d B  wall %6.2f s  cpu %6.2f s  %7.1f MB/cpu-s  peak RSS %6.1f MB  pdf %d B\n", n, s, t, c, (c > 0 ? s / c / 1048576 : 0), r / 1024, o }'
}

if [ -d "$ROOT/../shared/corpus" ]; then
    for f in "$ROOT"/../shared/corpus/*.pcl; do run "$(basename "$f")" "$f"; done
fi
"$WORK/gen" "$MB" > "$WORK/text.pcl"
run "text ${MB} MB (deflate)" "$WORK/text.pcl"
run "text ${MB} MB (-CNONE)" "$WORK/text.pcl" -CNONE
run "text ${MB} MB (-CSPEED)" "$WORK/text.pcl" -CSPEED

# Peak memory must not grow with the page count: the peak of a 500-page stream over that of its
# 5-page fellow. The two files are removed once timed.
peak_ratio() { # label five-pages five-hundred-pages
    run "$1 5 pages" "$2"
    local small; small=$(awk '{print $4}' "$WORK/time")
    rm -f "$2"
    run "$1 500 pages" "$3"
    local large; large=$(awk '{print $4}' "$WORK/time")
    rm -f "$3"
    awk -v l="$1" -v a="$small" -v b="$large" \
        'BEGIN { printf "peak RSS %s 500 pages / 5 pages: %.3f (goal <= 1.10)\n", l, b / a }'
}

rm -f "$WORK/text.pcl"
"$WORK/gen" raster 5 > "$WORK/raster5.pcl"
"$WORK/gen" raster 500 > "$WORK/raster500.pcl"
peak_ratio raster "$WORK/raster5.pcl" "$WORK/raster500.pcl"

# The same for pages of several deflate pieces each (the generated pages fit in one): the
# snowflake page repeated.
SNOW=$ROOT/../shared/corpus/gs_ljet3_snowflak.pcl
if [ -f "$SNOW" ]; then
    for n in 5 500; do
        for _ in $(seq "$n"); do cat "$SNOW"; done > "$WORK/snow$n.pcl"
    done
    peak_ratio snowflake "$WORK/snow5.pcl" "$WORK/snow500.pcl"
fi
