#!/usr/bin/env bash
# Builds everything once more with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ (or $KV_ASAN_BUILD_DIR), then
# runs every unit and host-level test and the validator over every library
# of that build, with LeakSanitizer on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_ASAN_BUILD_DIR:-$root/build-asan}
jobs=${KV_JOBS:-$(nproc)}

# GCC's maybe-uninitialized warning misfires in library headers (<regex>,
# <functional>) under -fsanitize=address; the ordinary build keeps it.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE=ON -DKV_BUILD_TESTS=ON \
  -DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized >/dev/null
cmake --build "$build" -j "$jobs"

# The GL driver stays loaded until the process ends: unloaded, its
# allocations would show as leaks of an unknown module, which no
# suppression can name. Preloaded before the sanitizer runtime, hence the
# link-order check is off.
preload=()
for lib in /usr/lib/*/dri/swrast_dri.so /usr/lib/dri/swrast_dri.so /usr/lib/*/libgallium*.so; do
  [ -e "$lib" ] && preload+=("$lib")
done
if [ ${#preload[@]} -gt 0 ]; then
  export LD_PRELOAD="$(IFS=:; echo "${preload[*]}")${LD_PRELOAD:+:$LD_PRELOAD}"
fi
export ASAN_OPTIONS="detect_leaks=1:verify_asan_link_order=0:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cd "$build"
status=0
"$root/scripts/with-xvfb.sh" ctest --output-on-failure -j "$jobs" || status=1
KV_BUILD_DIR="$build" "$root/scripts/validate.sh" || status=1
exit $status
