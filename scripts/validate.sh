#!/usr/bin/env bash
# Runs `kvhost validate` over every library the build produced (one line of
# build/plugins.txt each, every library in its own process), then
# `kvhost validate-pair` on each library with the next one in the list.
# Exits non-zero when any check failed. KV_BUILD_DIR picks another build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_BUILD_DIR:-$root/build}
jobs=${KV_JOBS:-$(nproc)}
kvhost="$build/host/kvhost"
list="$build/plugins.txt"

# One X server for everything below.
if [ -z "${KV_VALIDATE_DISPLAY_READY:-}" ]; then
  export KV_VALIDATE_DISPLAY_READY=1
  exec "$root/scripts/with-xvfb.sh" "$0" "$@"
fi

libraries=()
while IFS= read -r line; do
  [ -n "$line" ] && libraries+=("$line")
done <"$list"
if [ ${#libraries[@]} -eq 0 ]; then
  echo "validate: $list names no library" >&2
  exit 1
fi

# The frames are tiny, and llvmpipe's worker threads then cost more in
# hand-offs than they give, the more so with the libraries side by side.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}

status=0
"$kvhost" validate --jobs "$jobs" "${libraries[@]}" || status=1

count=${#libraries[@]}
if [ "$count" -ge 2 ]; then
  passed=0
  failed=0
  for ((i = 0; i < count; ++i)); do
    a=${libraries[$i]}
    b=${libraries[$(((i + 1) % count))]}
    [ "$count" -eq 2 ] && [ "$i" -eq 1 ] && break
    out=$("$kvhost" validate-pair "$a" "$b") || status=1
    # Failure lines as they are; the closing line is summed.
    grep -v -E '^[0-9]+ passed, [0-9]+ failed$' <<<"$out" || true
    p=
    f=
    read -r p f < <(sed -n -E 's/^([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' <<<"$out" | tail -1) || true
    passed=$((passed + ${p:-0}))
    failed=$((failed + ${f:-1}))
  done
  echo "pairs: $passed passed, $failed failed"
fi
exit $status
