#!/usr/bin/env bash
# Builds the Debian package of the desktop client from the programs already built in build/bin:
#
#   packaging/build-deb.sh    writes build/lumenfall-desktop_VERSION_ARCH.deb and prints its path
#
# The package holds the desktop program and the practice room service (under /usr/lib/games/lumenfall-desktop),
# the launcher /usr/games/lumenfall-desktop, the menu entry, the icon, the AppStream metadata and the
# documentation Debian asks for. Its dependencies are the shared libraries the two programs link, as
# dpkg-shlibdeps finds them, plus the CJK font the pages are drawn with.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
here="$root/packaging"
build="$root/build"

package=lumenfall-desktop
identifier=com.lumenfall.desktop-client
maintainer="Lumenfall Desktop Team <desktop@lumenfall.cn>"
# The version has one home, the project() line of the top CMakeLists.txt, which the programs are built from.
version=$(sed -n 's/^project(lumenfall VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$root/CMakeLists.txt")
if [[ -z "$version" ]]; then
  echo "build-deb: no version in the project() line of CMakeLists.txt" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
for program in lumenfall-desktop lumenfall-practice-server; do
  if [[ ! -x "$build/bin/$program" ]]; then
    echo "build-deb: $build/bin/$program is missing: build first (./lumenfall build)" >&2
    exit 1
  fi
done

# Every file is dated by the last commit, so the same checkout gives the same package.
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}"
export SOURCE_DATE_EPOCH
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)

# Laid out as Debian's own tools expect a package being built: its tree in debian/PACKAGE.
work="$build/package"
tree="$work/debian/$package"
rm -rf "$work"
mkdir -p "$tree"
umask 022

# Debian keeps games in /usr/games and their own programs in /usr/lib/games: there the launcher, and the real
# programs in a directory of their own.
lib="$tree/usr/lib/games/$package"
install -d "$lib" "$tree/usr/games"
for program in lumenfall-desktop lumenfall-practice-server; do
  install -m 0755 "$build/bin/$program" "$lib/$program"
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$lib/$program"
done
install -m 0755 "$here/lumenfall-desktop" "$tree/usr/games/lumenfall-desktop"

share="$tree/usr/share"
install -D -m 0644 "$here/$identifier.desktop" "$share/applications/$identifier.desktop"
install -d "$share/metainfo"
# The release entry of the metadata names this version, dated like the package's files.
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$(date -u -d "@$SOURCE_DATE_EPOCH" +%F)/" \
  "$here/$identifier.metainfo.xml.in" >"$share/metainfo/$identifier.metainfo.xml"

# The SVG is the icon's source; the fixed sizes are drawn from it here.
icons="$share/icons/hicolor"
install -D -m 0644 "$here/$identifier.svg" "$icons/scalable/apps/$identifier.svg"
for size in 16 32 48 64 128 256 512; do
  install -d "$icons/${size}x$size/apps"
  rsvg-convert --width "$size" --height "$size" --format png "$here/$identifier.svg" \
    --output "$icons/${size}x$size/apps/$identifier.png"
done

install -d "$share/man/man6" "$share/doc/$package"
gzip -9nc "$here/lumenfall-desktop.6" >"$share/man/man6/lumenfall-desktop.6.gz"
install -m 0644 "$here/copyright" "$share/doc/$package/copyright"
# A package versioned without a Debian revision is a native one: its changelog is changelog.gz.
{
  printf '%s (%s) unstable; urgency=medium\n\n' "$package" "$version"
  printf '  * Lumenfall desktop client %s, built from commit %s.\n\n' "$version" "$commit"
  printf ' -- %s  %s\n' "$maintainer" "$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")"
} | gzip -9n >"$share/doc/$package/changelog.gz"

# dpkg-shlibdeps reads the package's debian/control, for which a minimal one is enough, and knows the
# package's tree by its DEBIAN directory.
install -d "$tree/DEBIAN"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" >"$work/debian/control"
shlibs=$(cd "$work" && dpkg-shlibdeps -O "$lib/lumenfall-desktop" "$lib/lumenfall-practice-server" |
  sed -n 's/^shlibs:Depends=//p')
if [[ -z "$shlibs" ]]; then
  echo "build-deb: dpkg-shlibdeps found no shared-library dependencies" >&2
  exit 1
fi

find "$tree" -type d -exec chmod 0755 {} +
find "$tree" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +

(cd "$tree" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$tree/DEBIAN/md5sums"
cat >"$tree/DEBIAN/control" <<EOF
Package: $package
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$tree" | cut -f1)
Depends: $shlibs, fonts-noto-cjk
Section: games
Priority: optional
Description: desktop client of the Lumenfall trading card game
 The program a player starts to play the Lumenfall online trading card game
 one against one: create or join a room, build and submit a deck, mark ready
 and play on a table whose state and legal actions come from the room
 service. It keeps a local deck library, caches card images, records and
 replays matches and sends issue reports. Its pages are in Simplified Chinese.
 .
 The practice room service comes with it: a stand-in for the Lumenfall room
 service with a practice opponent, which the launcher starts on
 127.0.0.1:8787 when nothing listens there and stops when the window closes.
EOF
chmod 0644 "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"

deb="$build/${package}_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
echo "$deb"
