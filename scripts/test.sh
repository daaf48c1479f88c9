#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_BUILD_DIR:-$root/build}
jobs=${KV_JOBS:-$(nproc)}
"$root/scripts/build.sh"
cd "$build"
"$root/scripts/with-xvfb.sh" ctest --output-on-failure -j "$jobs"
KV_BUILD_DIR="$build" "$root/scripts/validate.sh"
"$root/scripts/sanitize.sh"
"$root/scripts/fuzz.sh"
bash "$root/scripts/test-windows.sh"
