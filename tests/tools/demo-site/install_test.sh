#!/usr/bin/env bash
# `cmake --install` into a scratch prefix puts everything an installed reader needs where desktops
# and the reader look: the programs, the shipped sk.mdb with the demo site first, a valid desktop
# entry that names the installed program and icon, and the icon.
# Usage: install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build_dir=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
    echo "FAILED: $*"
    exit 1
}

"$cmake" --install "$build_dir" --prefix "$prefix" >/dev/null
for file in bin/veltrane-reader bin/veltrane-demo-site bin/veltrane-sites share/veltrane/sk.mdb \
    share/applications/veltrane-reader.desktop share/icons/hicolor/scalable/apps/veltrane.svg; do
    [ -s "$prefix/$file" ] || fail "$file is not installed"
done

entry=$prefix/share/applications/veltrane-reader.desktop
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ -x "$prefix/bin/$exec_name" ] || fail "the desktop entry starts $exec_name, which is not installed"
icon_name=$(sed -n 's/^Icon=//p' "$entry")
[ -s "$prefix/share/icons/hicolor/scalable/apps/$icon_name.svg" ] ||
    fail "the desktop entry's icon $icon_name is not installed"

first_site=$("$prefix/bin/veltrane-sites" list --db "$prefix/share/veltrane/sk.mdb" | head -n 1)
[ "$first_site" = "演示书库" ] || fail "the shipped sk.mdb lists '$first_site' first"
echo "PASSED"
