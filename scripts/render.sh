#!/usr/bin/env bash
# The main job: builds every plug-in and renders each through the headless
# host into out/pictures/, with a contact sheet of all of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_BUILD_DIR:-$root/build}
out=${KV_OUT_DIR:-$root/out/pictures}
"$root/scripts/build.sh"
mkdir -p "$out"
"$root/scripts/with-xvfb.sh" "$build/host/kvhost" render-all --list "$build/plugins.txt" --out "$out" --size 1280x720 --seconds 3
