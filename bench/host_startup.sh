#!/usr/bin/env bash
# Start-up of the desktop host: from main() to the painted home page of the client, compared with the
# same host painting an empty page. Goal: the ratio stays at or below 1.3.
#
#   bench/host_startup.sh            (uses $DISPLAY, or starts its own xvfb-run -a)
#
# LUMENFALL_DESKTOP names the host binary (default build/bin/lumenfall-desktop); LUMENFALL_BENCH_RUNS
# the runs per mode (default 7).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
binary="${LUMENFALL_DESKTOP:-$root/build/bin/lumenfall-desktop}"
runs="${LUMENFALL_BENCH_RUNS:-7}"

if [[ ! -x "$binary" ]]; then
  echo "host_startup: $binary is missing; build the native host first" >&2
  exit 1
fi
if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a "$0" "$@"
fi
export WEBKIT_DISABLE_DMABUF_RENDERER="${WEBKIT_DISABLE_DMABUF_RENDERER:-1}"
# The probe runs keep web view storage like a normal start; keep it away from the player's own.
XDG_DATA_HOME="$(mktemp -d)"
export XDG_DATA_HOME
trap 'rm -rf "$XDG_DATA_HOME"' EXIT

probe() {
  local line
  line="$(timeout 60 "$binary" --startup-probe="$1" 2>/dev/null | grep '^startup-probe ')" || {
    echo "host_startup: the $1 probe failed" >&2
    exit 1
  }
  echo "${line##* }"
}

median() {
  printf '%s\n' "$@" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# One unmeasured start of each mode fills the system's file caches and creates the storage directories.
probe app >/dev/null
probe empty >/dev/null

app=()
empty=()
for ((run = 0; run < runs; run++)); do
  # Alternating which mode goes first keeps a drift of the machine's load out of the ratio.
  if ((run % 2 == 0)); then
    app+=("$(probe app)")
    empty+=("$(probe empty)")
  else
    empty+=("$(probe empty)")
    app+=("$(probe app)")
  fi
done

app_median="$(median "${app[@]}")"
empty_median="$(median "${empty[@]}")"
echo "host start to home painted: median ${app_median} ms (${app[*]})"
echo "host start to empty page painted: median ${empty_median} ms (${empty[*]})"
awk -v a="$app_median" -v e="$empty_median" \
  'BEGIN { printf "host start to home painted / empty page ratio: %.2f\n", a / e }'
