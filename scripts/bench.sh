#!/usr/bin/env bash
# What each built plug-in costs per frame. Builds with the benchmarks, runs
# the framework benchmark, then measures every library in plugins.txt and
# prints the table (plug-in, passes per frame, multiple of a copy pass at
# 1920x1080, processor microseconds per frame), also written to
# out/bench.csv. Figures are information, never a verdict: a slow or failing
# measurement does not change the exit status. Extra arguments go to kvbench
# (--quick for a short run, --benchmark_filter=... and the like).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_BUILD_DIR:-$root/build}
out=${KV_OUT_DIR:-$root/out}
"$root/scripts/build.sh" -DKV_BUILD_BENCH=ON
if [ ! -x "$build/bench/kvbench" ]; then
  echo "bench: no benchmarks were built (is libbenchmark-dev installed?)" >&2
  exit 0
fi
mkdir -p "$out"
"$root/scripts/with-xvfb.sh" "$build/bench/kv_framework_bench" ||
  echo "bench: the framework benchmark reported a problem (exit $?)" >&2
"$root/scripts/with-xvfb.sh" "$build/bench/kvbench" --list "$build/plugins.txt" --csv "$out/bench.csv" "$@" ||
  echo "bench: kvbench stopped early (exit $?)" >&2
exit 0
