#!/usr/bin/env bash
# Builds the Debian package into dist/velmora_<version>_<arch>.deb, then checks it: lintian (no
# errors; its other findings are printed), desktop-file-validate and appstreamcli validate.
# Installs what is missing first (as root, or through sudo). The build runs on a copy of the
# source tree in a temporary directory, so nothing is written beside the checkout.
# Usage: scripts/package.sh [--no-check]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

check=1
[ "${1:-}" = "--no-check" ] && check=0

bash scripts/setup-debian.sh
# A compiler cache makes a second build fast; CMake takes the launcher from the environment.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_NOHASHDIR=1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
src=$work/velmora-$version
mkdir -p "$src"
# The copy's path changes with every build: paths below it are hashed as relative ones.
export CCACHE_BASEDIR=$src
# Everything but the build trees, the package output and the test bed's state.
tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=./dist --exclude=./testbed/state \
  --exclude='./obj-*' --exclude=./debian/velmora --exclude=./debian/.debhelper -cf - . | tar -C "$src" -xf -

start=$(date +%s.%N)
(cd "$src" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -b -uc -us >"$work/build.log" 2>&1) || {
  tail -n 60 "$work/build.log" >&2
  echo "package: dpkg-buildpackage failed" >&2
  exit 1
}
end=$(date +%s.%N)

mkdir -p dist
rm -f dist/velmora_*.deb
deb=$(ls "$work"/velmora_"$version"_*.deb)
cp "$deb" dist/
deb=dist/$(basename "$deb")
printf 'package: %s, %s bytes, built in %.0f s\n' "$deb" "$(stat -c %s "$deb")" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"

[ "$check" = 1 ] || exit 0

status=0
echo "lintian:"
# Lintian refuses to run as root without this; it reads the package only.
lintian_out=$(lintian --allow-root --tag-display-limit 0 --display-info --pedantic "$deb" 2>&1) || true
if [ -n "$lintian_out" ]; then printf '%s\n' "$lintian_out" | sed 's/^/  /'; else echo "  (nothing)"; fi
if printf '%s\n' "$lintian_out" | grep -q '^E: '; then
  echo "package: lintian reports errors" >&2
  status=1
fi

extract=$work/extract
dpkg-deb -x "$deb" "$extract"
for desktop in "$extract"/usr/share/applications/*.desktop; do
  desktop-file-validate "$desktop" && echo "desktop-file-validate $(basename "$desktop"): ok" || status=1
done
for meta in "$extract"/usr/share/metainfo/*.xml; do
  appstreamcli validate --no-net --pedantic "$meta" || status=1
done
exit "$status"
