#!/usr/bin/env bash
# Builds an optimised tree and runs the benchmark program once: processBlock
# against the bare oversampler at every index, the variants, heap, prepare
# time, render throughput and the peer LV2 tape simulator.
# Usage: scripts/bench.sh [extra Google Benchmark flags, e.g. --benchmark_filter=Heap]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FERROTONE_BENCH_BUILD:-$root/build-release}"

# The peer row needs Debian's calf-plugins; without it the row is skipped.
if [ ! -e /usr/lib/lv2/calf.lv2 ] && command -v apt-get > /dev/null; then
    if [ "$(id -u)" = 0 ]; then
        apt-get install -y --no-install-recommends calf-plugins || echo "calf-plugins not installed; the peer row will be skipped"
    elif command -v sudo > /dev/null; then
        sudo apt-get install -y --no-install-recommends calf-plugins || echo "calf-plugins not installed; the peer row will be skipped"
    fi
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERROTONE_ASSERTIONS=OFF
ninja -C "$build" ferrotone_bench

echo "cores: $(nproc)"
"$build/bin/ferrotone_bench" --benchmark_counters_tabular=true "$@"
