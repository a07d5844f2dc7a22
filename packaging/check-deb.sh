#!/usr/bin/env bash
# Checks a built Debian package of the desktop client:
#
#   packaging/check-deb.sh build/lumenfall-desktop_VERSION_ARCH.deb
#
# Prints one line per check, "ok - WHAT" or "not ok - WHAT" with the reason below it, and exits 1 when any
# check failed. Nothing is installed: the package is unpacked into a temporary root and run from there.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
deb="${1:?usage: packaging/check-deb.sh PACKAGE.deb}"
identifier=com.lumenfall.desktop-client
version=$(sed -n 's/^project(lumenfall VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$root/CMakeLists.txt")

failures=0
report() {  # report WHAT STATUS OUTPUT
  if [[ "$2" == 0 ]]; then
    echo "ok - $1"
  else
    echo "not ok - $1"
    [[ -n "$3" ]] && printf '%s\n' "$3" | head -n 30 | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}
check() {  # check WHAT COMMAND...: passes when the command succeeds
  local what="$1" output status=0
  shift
  output=$("$@" 2>&1) || status=$?
  report "$what" "$status" "$output"
}

unpacked=$(mktemp -d)
service=""
cleanup() {
  [[ -n "$service" ]] && kill "$service" 2>/dev/null && wait "$service" 2>/dev/null
  rm -rf "$unpacked"
}
trap cleanup EXIT

check "the package unpacks" dpkg-deb -x "$deb" "$unpacked"
check "the package is named and versioned from CMakeLists.txt" \
  test "$(basename "$deb")" = "lumenfall-desktop_${version}_$(dpkg --print-architecture).deb"

depends=$(dpkg-deb -f "$deb" Depends)
has_dependency() { [[ ", $depends," == *", $1"[\ ,]* ]] || { echo "Depends: $depends"; return 1; }; }
check "it depends on the WebKitGTK library the window links" has_dependency libwebkit2gtk-4.1-0
check "it depends on the CJK font the pages use" has_dependency fonts-noto-cjk

check "the desktop entry is valid" desktop-file-validate "$unpacked/usr/share/applications/$identifier.desktop"
desktop_entry_says() { grep -qxF "$1" "$unpacked/usr/share/applications/$identifier.desktop" || { echo "no line '$1'"; return 1; }; }
check "the desktop entry is named Lumenfall 桌面牌桌" desktop_entry_says "Name=Lumenfall 桌面牌桌"
check "the AppStream metadata is valid" appstreamcli validate --no-net --explain \
  "$unpacked/usr/share/metainfo/$identifier.metainfo.xml"
check "the AppStream metadata names this release" \
  grep -qF "<release version=\"$version\"" "$unpacked/usr/share/metainfo/$identifier.metainfo.xml"

icons_present() {
  local size missing=0
  for size in 16 32 48 64 128 256 512; do
    local icon="$unpacked/usr/share/icons/hicolor/${size}x$size/apps/$identifier.png"
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    if [[ "$(od -An -tx1 -j16 -N8 "$icon" 2>/dev/null | tr -d ' \n')" != "$(printf '%08x%08x' "$size" "$size")" ]]; then
      echo "$icon: missing or not ${size}x$size"
      missing=1
    fi
  done
  [[ -f "$unpacked/usr/share/icons/hicolor/scalable/apps/$identifier.svg" ]] || { echo "scalable icon missing"; missing=1; }
  return "$missing"
}
check "the icon comes at every hicolor size" icons_present

check "lintian finds no error" lintian --fail-on error --tag-display-limit 0 "$deb"

expected_version="Lumenfall Desktop Client $version"
version_output=$("$unpacked/usr/games/lumenfall-desktop" --version 2>&1)
report "the packaged lumenfall-desktop --version prints \"$expected_version\"" \
  "$([[ "$version_output" == "$expected_version" ]] && echo 0 || echo 1)" "$version_output"
help_output=$("$unpacked/usr/lib/games/lumenfall-desktop/lumenfall-practice-server" --help 2>&1)
help_status=$?
report "the packaged practice service answers --help" \
  "$([[ $help_status == 0 && "$help_output" == "usage: lumenfall-practice-server"* ]] && echo 0 || echo 1)" "$help_output"

# The launcher's own work, with a stand-in for the window that notes what it finds and closes at once:
# the practice service listens on 127.0.0.1:8787 while the window is open and is gone after it, and a
# service that was already there is used and left running. Both need that port to themselves.
listening() { (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null; }
launcher_checks() {
  local programs="$unpacked/usr/lib/games/lumenfall-desktop" notes="$unpacked/window-notes"
  cat >"$programs/lumenfall-desktop" <<'EOF'
#!/bin/bash
{
  if (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null; then echo "service: listening"; else echo "service: none"; fi
  echo "started by the launcher: $(pgrep -c -P "$PPID" -f 'lumenfall-practice-server --listen')"
} >"$WINDOW_NOTES"
EOF
  chmod +x "$programs/lumenfall-desktop"

  local status=0
  HOME="$unpacked/home" WINDOW_NOTES="$notes" "$unpacked/usr/games/lumenfall-desktop" || status=$?
  local notes_text
  notes_text="exit status $status; $(cat "$notes" 2>/dev/null | tr '\n' ';')"
  report "the launcher starts the practice service for the window" \
    "$([[ $status == 0 && "$notes_text" == *"service: listening;started by the launcher: 1;"* ]] && echo 0 || echo 1)" \
    "$notes_text"
  report "the launcher stops the service it started when the window closes" \
    "$(listening && echo 1 || echo 0)" "127.0.0.1:8787 still answers"
  report "the service's log is kept in the per-user state directory" \
    "$([[ -s "$unpacked/home/.local/state/$identifier/practice-server.log" ]] && echo 0 || echo 1)" \
    "no $unpacked/home/.local/state/$identifier/practice-server.log"

  "$programs/lumenfall-practice-server" --listen 127.0.0.1:8787 >/dev/null 2>&1 &
  service=$!
  local tries
  for tries in {1..50}; do listening && break; sleep 0.1; done
  status=0
  HOME="$unpacked/home" WINDOW_NOTES="$notes" "$unpacked/usr/games/lumenfall-desktop" || status=$?
  notes_text="exit status $status; $(cat "$notes" 2>/dev/null | tr '\n' ';')"
  report "the launcher uses a service already listening and starts none" \
    "$([[ $status == 0 && "$notes_text" == *"service: listening;started by the launcher: 0;"* ]] && echo 0 || echo 1)" \
    "$notes_text"
  report "the launcher leaves a service it did not start running" \
    "$(kill -0 "$service" 2>/dev/null && listening && echo 0 || echo 1)" "the service already there stopped"
}
if listening; then
  echo "skipped - the launcher checks: 127.0.0.1:8787 is in use on this machine"
else
  launcher_checks
fi

((failures == 0))
