#!/bin/sh
# Unpacks a release archive into a fresh folder and checks what it holds:
#   check_archive.sh ARCHIVE PLUGINS_TXT DIR
# exactly the libraries plugins.txt lists, in plugins/; sums that match
# them; the read-me naming each; the contact sheet. Prints the unpacked
# top folder on success.
set -eu
archive=$1 list=$2 dir=$3
fail() { echo "check_archive: $(basename "$archive"): $*" >&2; exit 1; }

rm -rf "$dir"
mkdir -p "$dir"
(cd "$dir" && cmake -E tar xf "$archive") || fail "cannot unpack"
name=$(basename "$archive")
name=${name%.zip}
name=${name%.tar.gz}
top=$dir/$name
[ -d "$top" ] || fail "no top folder $name"
[ "$(ls -A "$dir")" = "$name" ] || fail "more than the top folder $name: $(ls -A "$dir" | tr '\n' ' ')"

expected=$(sed -n 's|.*/||p' "$list" | sort)
actual=$(ls "$top/plugins" | sort)
[ -n "$expected" ] || fail "$list names no library"
[ "$actual" = "$expected" ] || fail "plugins/ holds [$(echo $actual)], the build made [$(echo $expected)]"

for f in README.txt contact-sheet.png SHA256SUMS.txt; do
  [ -s "$top/$f" ] || fail "no $f"
done
summed=$(sed -n 's|^[0-9a-f]\{64\}  plugins/||p' "$top/SHA256SUMS.txt" | sort)
[ "$summed" = "$expected" ] || fail "SHA256SUMS.txt lists [$(echo $summed)]"
(cd "$top" && sha256sum --quiet -c SHA256SUMS.txt) || fail "a sum does not match"
for lib in $expected; do
  grep -q "^  $lib " "$top/README.txt" || fail "README.txt does not describe $lib"
done
echo "$top"
