#!/usr/bin/env bash
# Starts the desktop host as a child (WebDriver launches this script in its place) and records the
# host's exit status in $LUMENFALL_EXIT_FILE, since a WebDriver session never reports it.
root="$(cd "$(dirname "$0")/../../.." && pwd)"
binary="${LUMENFALL_DESKTOP:-$root/build/bin/lumenfall-desktop}"

"$binary" "$@" &
child=$!
# The driver may stop the wrapper; the host must stop with it rather than linger.
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
while :; do
  wait "$child"
  status=$?
  kill -0 "$child" 2>/dev/null || break
done

if [[ -n "${LUMENFALL_EXIT_FILE:-}" ]]; then
  echo "$status" >"$LUMENFALL_EXIT_FILE"
fi
exit "$status"
