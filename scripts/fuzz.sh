#!/usr/bin/env bash
# Builds the libFuzzer target with clang into build-fuzz/ (or
# $KV_FUZZ_BUILD_DIR), replays every saved input of fuzz/regressions/
# against every library, then fuzzes one effect, one source and one mixer
# for KV_FUZZ_SECONDS (default 30) each. An input that crashes is copied
# into fuzz/regressions/ and fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${KV_JOBS:-$(nproc)}
seconds=${KV_FUZZ_SECONDS:-30}
regressions="$root/fuzz/regressions"

# One X server for everything below: the fuzzer makes its instances with GL.
if [ -z "${KV_FUZZ_DISPLAY_READY:-}" ]; then
  export KV_FUZZ_DISPLAY_READY=1
  exec "$root/scripts/with-xvfb.sh" "$0" "$@"
fi

CC=${KV_FUZZ_CC:-clang-14} CXX=${KV_FUZZ_CXX:-clang++-14} \
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON -DKV_SANITIZE=ON \
  -DKV_WERROR=OFF -DKV_BUILD_TESTS=OFF ${KV_FUZZ_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$jobs"
fuzzer="$build/fuzz/kv_fuzz_calls"

# As in the sanitizer build: the GL driver stays loaded, so its allocations
# keep their names for the suppressions.
preload=()
for lib in /usr/lib/*/dri/swrast_dri.so /usr/lib/dri/swrast_dri.so /usr/lib/*/libgallium*.so; do
  [ -e "$lib" ] && preload+=("$lib")
done
if [ ${#preload[@]} -gt 0 ]; then
  export LD_PRELOAD="$(IFS=:; echo "${preload[*]}")${LD_PRELOAD:+:$LD_PRELOAD}"
fi
export ASAN_OPTIONS="detect_leaks=1:verify_asan_link_order=0"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Single calls and no frames: llvmpipe's worker threads would only start up.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}

libraries=()
while IFS= read -r line; do
  [ -n "$line" ] && libraries+=("$line")
done <"$build/plugins.txt"

status=0
saved=()
for f in "$regressions"/*; do
  [ -f "$f" ] && [ "$(basename "$f")" != README.md ] && saved+=("$f")
done
if [ ${#saved[@]} -gt 0 ]; then
  for lib in "${libraries[@]}"; do
    if ! KV_FUZZ_LIBRARY="$lib" "$fuzzer" "${saved[@]}" >"$build/fuzz/replay.log" 2>&1; then
      echo "fuzz: a saved input fails on $lib:" >&2
      tail -40 "$build/fuzz/replay.log" >&2
      status=1
    fi
  done
  echo "fuzz: replayed ${#saved[@]} saved input(s) against ${#libraries[@]} libraries"
fi

# The first library of each kind.
declare -A chosen=()
for lib in "${libraries[@]}"; do
  kind=$("$build/host/kvhost" info "$lib" 2>/dev/null | sed -n -E 's/^type +[0-9]+ \((effect|source|mixer)\)$/\1/p')
  if [ -n "$kind" ] && [ -z "${chosen[$kind]:-}" ]; then
    chosen[$kind]=$lib
  fi
done

for kind in effect source mixer; do
  lib=${chosen[$kind]:-}
  if [ -z "$lib" ]; then
    echo "fuzz: no $kind was built" >&2
    continue
  fi
  name=$(basename "$lib" .so)
  corpus="$build/fuzz/corpus/$name"
  artifacts="$build/fuzz/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  rm -f "$artifacts"/*
  echo "fuzz: $name for ${seconds}s"
  if ! KV_FUZZ_LIBRARY="$lib" "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$build/fuzz/$name.log" 2>&1; then
    tail -60 "$build/fuzz/$name.log" >&2
    for a in "$artifacts"/*; do
      [ -f "$a" ] || continue
      cp "$a" "$regressions/$name-$(basename "$a")"
      echo "fuzz: kept $regressions/$name-$(basename "$a")" >&2
    done
    status=1
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$build/fuzz/$name.log" | sed "s/^/fuzz: $name /" || true
done
exit $status
