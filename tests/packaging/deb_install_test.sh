#!/usr/bin/env bash
# The Debian package, installed as a user installs it: `apt-get install ./veltrane_*.deb`, then
# the installed reader started through its desktop entry, headless, for a new user who reads a
# demo chapter and shelves the book; then `apt-get purge`, after which no file the package
# installed may be left. Changes the system's package set, so it is run as root by
# `scripts/package --install-test`, never by CTest.
#
# Usage: deb_install_test.sh PACKAGE.deb DRIVER_PLUGIN_DIR
set -euo pipefail
deb=$(realpath "$1") plugins=$(realpath "$2")
# shellcheck source=menu_session.sh
source "$(dirname "$0")/menu_session.sh"

[ "$(id -u)" -eq 0 ] || fail "installing a package needs root"
! dpkg-query -W veltrane >/dev/null 2>&1 || fail "a veltrane package is installed already"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; apt-get purge -y -qq veltrane >/dev/null 2>&1 || true' EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$scratch/apt.log" 2>&1 ||
    fail "apt-get install: $(cat "$scratch/apt.log")"
dpkg-query -L veltrane >"$scratch/files"
[ -x /usr/bin/veltrane-reader ] || fail "the package installed no /usr/bin/veltrane-reader"

# The browser view's sandbox refuses to run as root.
export QTWEBENGINE_DISABLE_SANDBOX=1
prefix=/usr
begin_menu_session
read_as_new_user

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq veltrane >"$scratch/apt.log" 2>&1 ||
    fail "apt-get purge: $(cat "$scratch/apt.log")"
left=()
while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then
        # Directories shared with other packages (/usr/share/man/man1 ...) stay.
        [ -d "$path" ] && [ ! -L "$path" ] && continue
        left+=("$path")
    fi
done <"$scratch/files"
[ ${#left[@]} -eq 0 ] || fail "left behind after purge: ${left[*]}"
for dir in /usr/share/veltrane /usr/share/doc/veltrane; do
    [ ! -e "$dir" ] || fail "left behind after purge: $dir"
done
echo "Installed, read '$(field chapter "$scratch/first.report")' of $book, and removed cleanly."
echo "PASSED"
