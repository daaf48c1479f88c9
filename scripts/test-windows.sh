#!/usr/bin/env bash
# The shipped form: builds every plug-in as a Windows x64 DLL (and the host
# as kvhost.exe) with MinGW-w64 into build-win/, checks what each binary
# imports and exports, then drives every DLL through kvhost.exe under wine
# on a private X display, with a fresh wine prefix. A deliberately crashing
# plug-in must make the host fail, every time. Last, the release archive of
# the build is unpacked and every DLL in it run from there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_WIN_BUILD_DIR:-$root/build-win}
mkdir -p "$build"
build=$(cd "$build" && pwd)
jobs=${KV_JOBS:-$(nproc)}
export KV_GLEW_ROOT=${KV_GLEW_ROOT:-$root/build-deps/glew-mingw}
# The Linux build whose pictures the Windows ones are compared with.
linux_build=${KV_LINUX_BUILD_DIR:-${KV_BUILD_DIR:-$root/build}}
objdump=x86_64-w64-mingw32-objdump
# Small pictures and half a second of frames: enough to run every path of
# a plug-in, cheap enough for the heavy multi-pass ones.
picture=(--size 320x180 --seconds 0.5)

say() { echo "test-windows: $(date +%T) $*"; }
die() { echo "test-windows: FAIL: $*" >&2; exit 1; }

# ---- checks of the binaries --------------------------------------------------

imports_of() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p'; }

# Names of the export table, one a line.
exports_of() {
  "$objdump" -p "$1" | awk '
    /^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
    table && /^[[:space:]]*\[[[:space:]]*[0-9]+\]/ { sub(/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]*/, ""); print; next }
    table && NF == 0 { table = 0 }'
}

# Only DLLs that ship with every Windows: no MinGW runtime, no GLEW DLL.
check_imports() {
  local file=$1 allowed=$2 dll
  for dll in $(imports_of "$file"); do
    case " $allowed " in
      *" ${dll^^} "*) ;;
      *) die "$(basename "$file") imports $dll (allowed: $allowed)" ;;
    esac
  done
}

check_plugin_binary() {
  local file=$1 names
  check_imports "$file" "KERNEL32.DLL MSVCRT.DLL OPENGL32.DLL GDI32.DLL"
  names=$(exports_of "$file" | sort | tr '\n' ' ')
  [ "$names" = "SetLogCallback plugMain " ] ||
    die "$(basename "$file") exports [${names% }], expected exactly plugMain and SetLogCallback"
}

# The deliverables as the build lists them, relative to the build folder.
plugin_list() { sed -n "s|^$build/||p" "$build/plugins.txt"; }

# ---- the wine part, run on its own X display ---------------------------------

# Globals, for the EXIT trap: the temporary folder, the wineserver and the
# Linux renderer running beside wine.
work=""
server=""
linux_job=""
cleanup() {
  if [ -n "$linux_job" ]; then
    kill "$linux_job" 2>/dev/null || true
    wait "$linux_job" 2>/dev/null || true
  fi
  if [ -n "$server" ]; then
    wineserver -k 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  [ -z "$work" ] || rm -rf "$work"
}

# Runs a Windows program with a time limit; sets code and leaves the output
# in $log with Unix line ends (text-mode output ends its lines in CR LF).
run_logged() {
  local limit=$1
  shift
  code=0
  timeout "$limit" wine "$@" >"$log" 2>&1 || code=$?
  sed -i 's/\r$//' "$log"
}

under_wine() {
  trap cleanup EXIT
  trap 'exit 130' INT TERM HUP
  work=$(mktemp -d "${TMPDIR:-/tmp}/kv-wine.XXXXXX")
  mkdir "$work/prefix" "$work/tmp"
  # TMPDIR: wineserver keeps its socket folder there, gone with the rest.
  export WINEPREFIX=$work/prefix TMPDIR=$work/tmp WINEARCH=win64 WINEDEBUG=-all
  # No debugger and no crash dialog that could wait on the display; no
  # Mono or Gecko installer prompts while the prefix is created.
  export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"

  cd "$build"
  local out=wine-out host=host/kvhost.exe dll code n
  log=$build/wine-out/log.txt
  rm -rf "$out" linux-out
  mkdir -p "$out"
  local plugins=()
  mapfile -t plugins < <(plugin_list)
  printf '%s\n' "${plugins[@]}" >"$out/plugins.txt"

  # The Linux build renders the same pictures meanwhile, for the comparison.
  local compare=0
  if [ -x "$linux_build/host/kvhost" ] && [ -f "$linux_build/plugins.txt" ]; then
    compare=1
    "$linux_build/host/kvhost" render-all --list "$linux_build/plugins.txt" --out linux-out "${picture[@]}" \
      >"$work/linux.log" 2>&1 &
    linux_job=$!
  fi

  # One server in the foreground of a background job, so that its process
  # id is known; every wine call below shares it.
  wineserver -f -p &
  server=$!
  say "creating a fresh wine prefix"
  timeout 180 wineboot -i >/dev/null 2>&1 || die "wineboot failed in $WINEPREFIX"

  # info of each library: the host checks API 2.x and reads every parameter.
  for dll in "${plugins[@]}"; do
    run_logged 60 "$host" info "$dll"
    if [ "$code" -ne 0 ] || ! grep -qE '^parameters +[0-9]+$' "$log"; then
      cat "$log" >&2
      die "kvhost.exe info $dll (exit $code)"
    fi
  done
  say "info: ${#plugins[@]} libraries"

  # render-all renders each library in a child kvhost.exe (instantiate,
  # frames, GL-state checks after every call, PNG) and says "ok" for each
  # that passed, then how many pictures it made.
  run_logged 900 "$host" render-all --list "$out/plugins.txt" --out "$out" "${picture[@]}"
  n=$(grep -c '^ok ' "$log" || true)
  if [ "$code" -ne 0 ] || [ "$n" -ne ${#plugins[@]} ] || ! grep -q "^${#plugins[@]} pictures in " "$log"; then
    cat "$log" >&2
    die "kvhost.exe render-all (exit $code, $n of ${#plugins[@]} ok)"
  fi
  local names=()
  for dll in "${plugins[@]}"; do
    names+=("$(basename "$dll" .dll).png")
    [ "$(head -c 8 "$out/${names[-1]}" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
      die "no PNG from $dll"
  done
  say "render: ${#plugins[@]} libraries, pictures in $build/$out"

  # Both builds drive the same Mesa, so the pictures must agree with the
  # Linux build's; a difference points at the Windows binaries.
  if [ $compare -eq 1 ]; then
    code=0
    wait "$linux_job" || code=$?
    linux_job=""
    [ "$code" -eq 0 ] || { cat "$work/linux.log" >&2; die "the Linux kvhost render-all failed (exit $code)"; }
    python3 "$root/tests/windows/compare_pictures.py" linux-out "$out" "${names[@]}" ||
      die "pictures differ from the Linux build in $linux_build (rebuild it if it is out of date)"
  else
    say "no Linux build in $linux_build: pictures not compared"
  fi

  # The crash test of the test host: a fault, an escaping C++ exception and a
  # stack overflow in a plug-in each end kvhost.exe with exit code 3 (the
  # host's crash code and abort's), never 0, never a hang (timeout gives 124).
  local kind expect run
  for kind in Access Throw Overflow; do
    case $kind in
      Access) expect="kvhost: unhandled exception 0xC0000005" ;;
      Throw) expect="terminate called" ;;
      Overflow) expect="kvhost: unhandled exception 0xC00000FD" ;;
    esac
    for run in 1 2 3; do
      rm -f "$out/crash.png"
      run_logged 60 "$host" render "crash-tests/KvCrash_$kind.dll" --size 64x64 --frames 3 --out "$out/crash.png"
      if [ "$code" -ne 3 ] || ! grep -qF "$expect" "$log" || [ -e "$out/crash.png" ]; then
        cat "$log" >&2
        die "crashing plug-in $kind, run $run: exit $code (expected 3 and \"$expect\")"
      fi
    done
  done
  # A crash in a child of render-all is that library's failure, and the
  # run's, while the good library beside it still renders.
  printf '%s\n' "${plugins[0]}" crash-tests/KvCrash_Access.dll >"$out/crash-list.txt"
  run_logged 120 "$host" render-all --list "$out/crash-list.txt" --out "$out/crash-all" --size 64x64 --seconds 0.1
  if [ "$code" -ne 1 ] || [ "$(grep -c '^ok ' "$log" || true)" -ne 1 ] ||
     ! grep -qF "crash-tests/KvCrash_Access.dll failed (exit 3)" "$log"; then
    cat "$log" >&2
    die "render-all with a crashing library: exit $code (expected 1, one ok and the crash reported)"
  fi
  say "crash test: every crash ended the host with exit code 3"

  # The release archive as a user gets it: unpacked into a fresh folder,
  # exactly the built libraries with matching sums, and every DLL from
  # there answers info and draws a frame.
  local archive top
  archive=$(ls "$build"/cpack/KelvaroFX-*-windows-x64.zip)
  top=$(sh "$root/tests/package/check_archive.sh" "$archive" "$build/plugins.txt" "$work/package") ||
    die "the release archive $archive"
  for dll in "$top"/plugins/*.dll; do
    run_logged 60 "$host" info "$dll"
    if [ "$code" -ne 0 ] || ! grep -qE '^parameters +[0-9]+$' "$log"; then
      cat "$log" >&2
      die "kvhost.exe info on $dll from the archive (exit $code)"
    fi
    run_logged 120 "$host" render "$dll" --size 320x180 --frames 1 --out "$work/package-frame.png"
    if [ "$code" -ne 0 ] || [ ! -s "$work/package-frame.png" ]; then
      cat "$log" >&2
      die "kvhost.exe render on $dll from the archive (exit $code)"
    fi
    rm -f "$work/package-frame.png"
  done
  say "archive: $(basename "$archive") holds the ${#plugins[@]} libraries; each loads and draws from the unpacked folder"
}

if [ "${1:-}" = "--under-xvfb" ]; then
  under_wine
  exit 0
fi

# ---- build -------------------------------------------------------------------

for tool in x86_64-w64-mingw32-g++-posix "$objdump" wine wineserver wineboot Xvfb python3; do
  command -v "$tool" >/dev/null || die "$tool is missing: run scripts/setup-windows.sh"
done
bash "$root/scripts/setup-windows.sh" --glew >/dev/null

# stb (header-only, from libstb-dev) without the rest of /usr/include, which
# is no place for a cross compiler to look.
mkdir -p "$build/stb-include"
ln -sfn /usr/include/stb "$build/stb-include/stb"

toolchain=$root/cmake/toolchain-mingw64.cmake
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKV_GLEW_ROOT="$KV_GLEW_ROOT" \
  -DKV_STB_INCLUDE="$build/stb-include" -DKV_BUILD_TESTS=OFF -DKV_BUILD_HOST=ON >/dev/null
cmake --build "$build" -j "$jobs"
# The release archive of this build, for the checks under wine.
rm -rf "$build/cpack"
(cd "$build" && cpack -G ZIP -B "$build/cpack" >/dev/null) || die "cpack could not write the Windows archive"
cmake -S "$root/tests/windows" -B "$build/crash-tests" -DCMAKE_TOOLCHAIN_FILE="$toolchain" >/dev/null
cmake --build "$build/crash-tests" -j "$jobs"

mapfile -t plugins < <(plugin_list)
[ ${#plugins[@]} -gt 0 ] || die "the build lists no plug-in in $build/plugins.txt"
for f in "${plugins[@]/#/$build/}" "$build"/crash-tests/*.dll; do check_plugin_binary "$f"; done
# The host needs a window for its context, hence USER32.
check_imports "$build/host/kvhost.exe" "KERNEL32.DLL MSVCRT.DLL OPENGL32.DLL GDI32.DLL USER32.DLL"
say "binaries: ${#plugins[@]} plug-in DLLs import only system DLLs and export exactly plugMain and SetLogCallback"

env -u DISPLAY "$root/scripts/with-xvfb.sh" bash "$0" --under-xvfb
say "passed"
