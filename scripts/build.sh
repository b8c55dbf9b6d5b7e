#!/usr/bin/env bash
# Configures and builds Quenlo into build/ beside the sources. The build's own output shows only
# when something is compiled or linked, or when the build fails: an up-to-date build prints
# nothing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

# When configuring fails, all of its output: the line naming a missing package comes long
# before the error that ends it.
if ! cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

work='^\[ *[0-9]+%\] (Building|Linking) '

# Holds the lines back until the first compile or link step, then shows them and everything
# after as it comes, so that a long build is seen to progress.
show_once_working() {
  local line shown=0
  local -a held=()
  while IFS= read -r line; do
    if [ "$shown" -eq 1 ]; then
      printf '%s\n' "$line"
    elif [[ $line =~ $work ]]; then
      printf '%s\n' "${held[@]}" "$line"
      shown=1
    else
      held+=("$line")
    fi
  done
}

set +e
cmake --build "$root/build" -j"$(nproc)" 2>&1 | tee "$log" | show_once_working
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ] && ! grep -qE "$work" "$log"; then
  cat "$log"
fi
exit "$status"
