#!/usr/bin/env bash
# What the Windows build and its wine tests need: the MinGW-w64 cross
# compiler, wine, and a static GLEW for MinGW built from Debian's own glew
# source package (Debian ships no MinGW build of it). Idempotent and
# non-interactive; package installation needs root or sudo.
#   bash scripts/setup-windows.sh            packages, then GLEW
#   bash scripts/setup-windows.sh --glew     GLEW only (no root needed)
# GLEW goes to $KV_GLEW_ROOT (default build-deps/glew-mingw, git-ignored).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=${KV_DEPS_DIR:-$root/build-deps}
glew_root=${KV_GLEW_ROOT:-$deps/glew-mingw}
triple=x86_64-w64-mingw32

packages=(
  g++-mingw-w64-x86-64-posix
  wine wine64
  dpkg-dev                   # apt-get source unpacks with dpkg-source
  python3                    # compares the pictures with the Linux build's
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -E "$@"; fi
}

install_packages() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# apt with a private configuration: source entries derived from the
# machine's Debian sources, and lists and caches of its own, so nothing in
# /etc or /var is touched.
private_apt() {
  local apt=$1
  shift
  apt-get -q \
    -o Dir::Etc::SourceList=/dev/null \
    -o Dir::Etc::SourceParts="$apt/sources.list.d" \
    -o Dir::State::Lists="$apt/lists" \
    -o Dir::Cache="$apt/cache" \
    "$@"
}

write_source_entries() {
  local dir=$1 found=0 f=/etc/apt/sources.list.d/debian.sources
  mkdir -p "$dir"
  rm -f "$dir"/*.sources "$dir"/*.list
  if [ -f "$f" ]; then
    # deb822: the same stanzas, as source entries.
    sed -e 's/^Types:.*/Types: deb-src/' "$f" >"$dir/debian-src.sources"
    found=1
  elif [ -f /etc/apt/sources.list ]; then
    # Older one-line format.
    sed -n -e 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$dir/debian-src.list"
    [ -s "$dir/debian-src.list" ] && found=1
  fi
  if [ $found -eq 0 ]; then
    echo "setup-windows: no Debian package sources found in /etc/apt" >&2
    exit 1
  fi
}

build_glew() {
  if [ -f "$glew_root/lib/libglew32.a" ] && [ -f "$glew_root/include/GL/glew.h" ] &&
     [ -f "$glew_root/include/GL/wglew.h" ]; then
    echo "setup-windows: GLEW for MinGW present in $glew_root"
    return
  fi
  command -v "$triple-gcc-posix" >/dev/null || { echo "setup-windows: $triple-gcc-posix missing" >&2; exit 1; }
  mkdir -p "$deps"
  local work
  work=$(mktemp -d "$deps/glew-build.XXXXXX")
  chmod 755 "$work"  # _apt must reach the lists below it
  # shellcheck disable=SC2064
  trap "rm -rf '$work'" EXIT
  local apt=$work/apt
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
  write_source_entries "$apt/sources.list.d"
  # Root hands downloads to the _apt user, which needs to write there.
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown -R _apt "$apt/lists" "$apt/cache"
  fi
  echo "setup-windows: fetching Debian's glew source package"
  private_apt "$apt" update -qq
  mkdir -p "$work/src"
  (cd "$work/src" && private_apt "$apt" source -qq glew >"$work/source.log" 2>&1) || {
    cat "$work/source.log" >&2
    exit 1
  }
  local src
  src=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'glew-*' | head -n 1)
  if [ -z "$src" ] || [ ! -f "$src/src/glew.c" ]; then
    echo "setup-windows: unexpected layout of the glew source package" >&2
    exit 1
  fi
  echo "setup-windows: building $(basename "$src") for $triple"
  local out=$work/out
  mkdir -p "$out/lib" "$out/include/GL"
  # Third-party code: its own warnings are not ours to fix, so no -Werror.
  "$triple-gcc-posix" -O2 -DGLEW_STATIC -DGLEW_NO_GLU -I"$src/include" \
    -c "$src/src/glew.c" -o "$work/glew.o"
  "$triple-ar" rcs "$out/lib/libglew32.a" "$work/glew.o"
  cp "$src/include/GL/glew.h" "$src/include/GL/wglew.h" "$out/include/GL/"
  cp "$src/LICENSE.txt" "$out/" 2>/dev/null || true
  basename "$src" >"$out/VERSION"
  # Appears complete or not at all.
  rm -rf "$glew_root"
  mkdir -p "$(dirname "$glew_root")"
  mv "$out" "$glew_root"
  if [ "$(id -u)" -eq 0 ]; then
    # Run through sudo, the cache still belongs to whoever owns the tree.
    chown -R --reference="$root" "$glew_root" 2>/dev/null || true
  fi
  echo "setup-windows: GLEW for MinGW in $glew_root"
}

case "${1:-}" in
  --glew) build_glew ;;
  "") install_packages; build_glew ;;
  *) echo "usage: $0 [--glew]" >&2; exit 2 ;;
esac
echo "setup-windows: ready"
