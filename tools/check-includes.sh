#!/usr/bin/env bash
# Checks the include rules between the client's layers, the host and the practice service.
#
#   core < ui, platform < cards < duel < room, v2 < app
#
# A file may include its own folder and the folders below it, never one above or beside it. The browser
# glue (client/platform/web, client/web), the test fakes and the inspect tool sit on top of the client and
# may include any client layer but app. The practice service never includes the client (it must stay an
# independent peer), and the host only the shared image rules (origin and id) and the result type.
#
# Inside the application layer every folder is one feature (room_protocol, protocol_v2, decks, replays,
# settings, profile, diagnostics) and includes only itself; shell, the composition root that wires the
# features together, may include them all. So the two match stacks never reach into each other, and a
# change to one feature cannot quietly depend on another's insides.
# Prints each offending include and exits 1 when there is any.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

allowed_for() {  # allowed_for PATH -> space-separated folders under client/ this file may include
  case "$1" in
    client/core/*) echo "core" ;;
    client/ui/*) echo "core ui" ;;
    client/platform/web/* | client/platform/fake/*) echo "core ui platform cards duel room v2" ;;
    client/platform/*) echo "core platform" ;;
    client/cards/*) echo "core ui platform cards" ;;
    client/duel/*) echo "core ui platform cards duel" ;;
    client/room/*) echo "core ui platform cards duel room" ;;
    client/v2/*) echo "core ui platform cards duel v2" ;;
    client/app/*) echo "core ui platform cards duel room v2 app" ;;
    client/web/*) echo "core ui platform cards duel room v2 app" ;;
    client/inspect/*) echo "core ui platform cards duel room v2 inspect" ;;
    host/*) echo "core/allowed_image_origin.h core/image_id.h core/result.h" ;;
    server/*) echo "" ;;
    *) echo "*" ;;
  esac
}

app_features_allowed_for() {  # app_features_allowed_for PATH -> the application folders this file may include
  local feature
  case "$1" in
    client/app/shell/* | client/web/*) echo "*" ;;
    client/app/*/*)
      feature=${1#client/app/}
      echo "${feature%%/*}"
      ;;
    client/app/*) echo "" ;;
    *) echo "*" ;;
  esac
}

bad=0
while IFS= read -r file; do
  features=$(app_features_allowed_for "$file")
  if [[ "$features" != "*" ]]; then
    while IFS= read -r line; do
      target=${line#*\"client/app/}
      target=${target%%/*}
      if [[ "$target" != "$features" ]]; then
        echo "$file: includes the application folder client/app/$target"
        bad=1
      fi
    done < <(grep -E '^\s*#\s*include\s+"client/app/' "$file" 2>/dev/null)
  fi
  allowed=$(allowed_for "$file")
  [[ "$allowed" == "*" ]] && continue
  while IFS= read -r line; do
    target=${line#*\"client/}
    target=${target%%\"*}
    folder=${target%%/*}
    ok=0
    for a in $allowed; do
      if [[ "$a" == "$folder" || "$a" == "$target" ]]; then ok=1; break; fi
    done
    if ((!ok)); then
      echo "$file: includes client/$target"
      bad=1
    fi
  done < <(grep -E '^\s*#\s*include\s+"client/' "$file" 2>/dev/null)
done < <(git ls-files -co --exclude-standard -- 'client/*.h' 'client/*.cpp' 'host/*.h' 'host/*.cpp' 'server/*.h' 'server/*.cpp')
exit "$bad"
