#!/bin/sh
# One shipped fragment program through the reference compiler, as GLSL 4.10
# core (the text's own version line):
#   validate_program.sh ASSEMBLER GLSLANG OUT.frag KIND_PRELUDE BODY
# Fails on any error or warning and prints them; "#line 1" before the body
# makes the line numbers of messages in the body count from its first line.
set -u
assembler=$1 glslang=$2 out=$3 prelude=$4 body=$5
mkdir -p "$(dirname "$out")"
"$assembler" "$out" "$prelude" "$body" || exit 1
messages=$("$glslang" "$out" 2>&1)
code=$?
if [ "$code" -ne 0 ] || printf '%s\n' "$messages" | grep -q '^WARNING'; then
  echo "$body: refused by $glslang (exit $code); line numbers count from the body's first line:"
  printf '%s\n' "$messages" | grep -E '^(ERROR|WARNING)'
  exit 1
fi
echo "$body: valid (assembled into $out)"
