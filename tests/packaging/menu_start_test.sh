#!/usr/bin/env bash
# The README's install, tested as written: `cmake --install build` of this build (staged with
# DESTDIR), then the installed reader started as the desktop menu starts it (the desktop entry's
# Exec line), headless, with no network but loopback, for a user who has never run it.
#
# The reader looks for its shipped profiles at the prefix given when it was built, so the staged
# install is mounted at that prefix in a private mount namespace; the same namespaces give the run
# a network of its own with only loopback in it. Nothing outside them is touched.
#
# Runs: a new user searches the first site and reads a chapter; then, with a profile of the
# user's own in sk.mdb, two readers at once, the second reading after the first (whose launcher
# started the demo site) has closed. After each run the demo site must be gone.
#
# Usage: menu_start_test.sh CMAKE BUILD_DIR INSTALL_PREFIX DRIVER_PLUGIN_DIR
set -euo pipefail
# shellcheck source=menu_session.sh
source "$(dirname "$0")/menu_session.sh"

if [ "${1:-}" != --inside ]; then
    cmake=$1 build=$2 prefix=$3 plugins=$4
    [ -d "$prefix" ] || {
        echo "SKIPPED: the install prefix $prefix does not exist to mount the staged install on"
        exit 77
    }
    unshare --user --map-root-user --mount --net true 2>/dev/null || {
        echo "SKIPPED: no user, mount and network namespaces on this machine"
        exit 77
    }
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    DESTDIR=$scratch/stage "$cmake" --install "$build" >"$scratch/install.log" ||
        fail "cmake --install: $(cat "$scratch/install.log")"
    status=0
    unshare --user --map-root-user --mount --net \
        bash "$0" --inside "$scratch" "$prefix" "$plugins" || status=$?
    exit $status
fi

scratch=$2 prefix=$3 plugins=$4
ip link set lo up
[ "$(ip -o link show | grep -cv ': lo:')" -eq 0 ] ||
    fail "the test's network has more than loopback"
mount --bind "$scratch/stage$prefix" "$prefix"

begin_menu_session
read_as_new_user

# 2. A profile of the user's own, then two readers at once: the first started the site, and the
# second reads after the first has closed.
cat >"$scratch/mine.json" <<'EOF'
{"书库名称": "我的书库", "书库网站搜索页地址": "http://example.invalid/search",
 "作者正则": "a(b)", "书号正则": "c(d)", "书号前缀正则": "e(f)", "书名正则": "g(h)",
 "书名前过滤文本": "", "书名后过滤文本": "", "网址章节列表页": "http://example.invalid/文章序号/",
 "网址章节内容页": "http://example.invalid/文章序号/", "书库列出全部章节正则": "(i)(j)",
 "章节序号前过滤文本": "", "章节序号后过滤文本": "", "章节名称前过滤文本": "",
 "章节名称后过滤文本": "", "小说标题前过滤文本": "<h1>", "小说标题后过滤文本": "</h1>",
 "小说内容前过滤文本": "<p>", "小说内容后过滤文本": "</p>"}
EOF
veltrane-sites import --db "$data/sk.mdb" "$scratch/mine.json" >/dev/null
mine_before=$(veltrane-sites export --db "$data/sk.mdb" 我的书库)

# Both windows are up at once before either searches; then the first reads and closes, and the
# second reads only once the first reader has gone (both would otherwise write and delete the
# one chapter page of the data directory, 1.html).
run_from_menu owner VELTRANE_DRIVE_WAIT="$scratch/go-owner"
owner_launcher=$!
wait_for 120 grep -qs '^window' "$scratch/owner.report" || fail "the first reader did not start"
run_from_menu second VELTRANE_DRIVE_WAIT="$scratch/go-second"
second_launcher=$!
wait_for 120 grep -qs '^window' "$scratch/second.report" || fail "the second reader did not start"
[ "$(demo_addresses | wc -l)" -eq 1 ] || fail "two readers, two demo addresses: $(demo_addresses)"
touch "$scratch/go-owner"
wait_for 120 grep -qs '^closed' "$scratch/owner.report" || fail "the first reader did not close"
owner_reader=$(field window "$scratch/owner.report")
wait_for 60 eval '! kill -0 "$owner_reader" 2>/dev/null' || fail "the first reader did not end"
touch "$scratch/go-second"
wait "$second_launcher" || fail "the second reader ended with $?: $(cat "$scratch/second.log")"
wait "$owner_launcher" ||
    fail "the first reader's launcher ended with $?: $(cat "$scratch/owner.log")"

check_read "$scratch/owner.report" "$scratch/owner.log"
check_read "$scratch/second.report" "$scratch/second.log"
for report in owner second; do
    field shelf "$scratch/$report.report" | grep -qF "$book" ||
        fail "the bookshelf lost $book: $(field shelf "$scratch/$report.report")"
done
[ "$(veltrane-sites export --db "$data/sk.mdb" 我的书库)" = "$mine_before" ] ||
    fail "the user's own profile was changed"
[ "$(demo_addresses | wc -l)" -eq 1 ] ||
    fail "the readers left two demo addresses: $(demo_addresses)"
check_site_gone
echo "Two readers at once shared one demo site, which went with the last of them."
echo "PASSED"
