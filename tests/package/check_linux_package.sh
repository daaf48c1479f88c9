#!/bin/sh
# The Linux release archive of this build: made by CPack, unpacked into a
# fresh folder and checked, and every library in it loaded from there
# through the host's info.
#   check_linux_package.sh BUILD_DIR KVHOST CHECK_ARCHIVE
set -eu
build=$1 kvhost=$2 check=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/kv-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G TGZ -B "$work/cpack" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
set -- "$work"/cpack/KelvaroFX-*-linux-x86_64.tar.gz
[ $# -eq 1 ] && [ -f "$1" ] || { echo "no single Linux archive in $work/cpack" >&2; exit 1; }
top=$(sh "$check" "$1" "$build/plugins.txt" "$work/unpacked")
n=0
for lib in "$top"/plugins/*.so; do
  "$kvhost" info "$lib" >"$work/info.log" 2>&1 || { cat "$work/info.log"; echo "info failed on $lib" >&2; exit 1; }
  grep -qE '^parameters +[0-9]+$' "$work/info.log" || { cat "$work/info.log"; exit 1; }
  n=$((n + 1))
done
echo "$(basename "$1"): $n libraries load from the unpacked archive"
