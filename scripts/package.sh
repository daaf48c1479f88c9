#!/usr/bin/env bash
# Release archives of the shipped form and of the Linux build, into dist/
# (or $KV_DIST_DIR): builds every plug-in in Release with MinGW-w64 into
# build-release-win/ and natively into build-release/, then lets CPack write
#   KelvaroFX-<version>-windows-x64.zip and KelvaroFX-<version>-linux-x86_64.tar.gz
# Run scripts/setup.sh once before.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${KV_JOBS:-$(nproc)}
dist=${KV_DIST_DIR:-$root/dist}
export KV_GLEW_ROOT=${KV_GLEW_ROOT:-$root/build-deps/glew-mingw}
bash "$root/scripts/setup-windows.sh" --glew >/dev/null

# Libraries only: the archives need neither the host nor the tests.
common=(-DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_HOST=OFF -DKV_BUILD_BENCH=OFF)
linux=$root/build-release
windows=$root/build-release-win
cmake -S "$root" -B "$linux" "${common[@]}" >/dev/null
cmake --build "$linux" -j "$jobs"
cmake -S "$root" -B "$windows" "${common[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DKV_GLEW_ROOT="$KV_GLEW_ROOT" >/dev/null
cmake --build "$windows" -j "$jobs"

mkdir -p "$dist"
for build in "$windows" "$linux"; do
  rm -rf "$build/cpack"
  (cd "$build" && cpack -B "$build/cpack" >/dev/null)
  for archive in "$build"/cpack/KelvaroFX-*.zip "$build"/cpack/KelvaroFX-*.tar.gz; do
    [ -f "$archive" ] || continue
    mv -f "$archive" "$dist/"
    echo "package: $dist/$(basename "$archive") ($(du -h "$dist/$(basename "$archive")" | cut -f1))"
  done
done
