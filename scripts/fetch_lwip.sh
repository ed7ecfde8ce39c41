#!/usr/bin/env bash
# Fetches Debian's lwIP source package into build/_deps/lwip with apt's own tools: apt checks the files
# against the archive's signed index before dpkg-source unpacks them and applies Debian's patches; then
# our own patches (third_party/lwip/*.patch) go on top. Nothing of it is committed. Safe to run again: it
# does nothing while the source there carries the current patches, and fetches afresh when they change.
set -euo pipefail
cd "$(dirname "$0")/.."
dest=build/_deps/lwip
stamp="$dest/.patched-with"
want=$(sha256sum third_party/lwip/*.patch)
[ -f "$dest/src/core/tcp.c" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$want" ] && exit 0

work=build/_deps/lwip-fetch
rm -rf "$work" "$dest"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/sources"
# A private source list and state: the machine's apt configuration stays as it is.
cat >"$work/sources/debian-src.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
apt_private=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$PWD/$work/sources"
  -o "Dir::State::Lists=$PWD/$work/lists" -o "Dir::Cache=$PWD/$work/cache" -o Debug::NoLocking=1
  -o APT::Sandbox::User=root)
apt-get -qq "${apt_private[@]}" update
(cd "$work" && apt-get -qq "${apt_private[@]}" source lwip >/dev/null)
mv "$work"/lwip-*/ "$dest"
rm -rf "$work"
for ours in third_party/lwip/*.patch; do patch -s -p1 -d "$dest" <"$ours"; done
echo "$want" >"$stamp"
echo "fetch_lwip: lwIP source in $dest"
