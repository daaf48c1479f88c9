#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the render job need.
# Idempotent and non-interactive; run as root or through sudo.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libglew-dev libgl-dev libx11-dev
  libgl1-mesa-dri            # llvmpipe: the GL the tests render with
  xvfb xauth x11-utils        # x11-utils: xdpyinfo
  libstb-dev                 # PNG writing in the host
  libgtest-dev libgmock-dev libbenchmark-dev
  glslang-tools              # second opinion on the GLSL texts
  clang-14 libclang-rt-14-dev  # libFuzzer
)

if [ "$(id -u)" -ne 0 ]; then
  exec sudo -E bash "$0" "$@"
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
bash "$(dirname "$0")/setup-windows.sh"
echo "setup: all packages present"
