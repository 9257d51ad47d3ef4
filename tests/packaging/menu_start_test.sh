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

fail() {
    echo "FAILED: $*"
    exit 1
}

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

# A new user of a desktop session: an empty home, the installed programs on the PATH.
export HOME=$scratch/home
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export PATH=$prefix/bin:$PATH
export QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH=$plugins QT_QPA_GENERIC_PLUGINS=veltranedrive
data=$HOME/.local/share/veltrane

entry=$prefix/share/applications/veltrane-reader.desktop
[ -f "$entry" ] || fail "no desktop entry installed"
exec_line=$(sed -n 's/^Exec=//p' "$entry" | sed 's/ %[fFuUdDnNickvm]//g')
read -r -a menu_command <<<"$exec_line"
echo "Exec line: $exec_line"

# A book of the demo site, as the site itself lists it: "title<TAB>author<TAB>chapters".
IFS=$'\t' read -r book author _ < <(veltrane-demo-site --list-books | head -n 1)
[ -n "$book" ] || fail "the demo site lists no book"

field() { # field KEY REPORT: the values of that key, one a line
    sed -n "s/^$1\t//p" "$2"
}
wait_for() { # wait_for SECONDS COMMAND...
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}
demo_addresses() {
    veltrane-sites export --db "$data/sk.mdb" | grep -o 'http://127\.0\.0\.1:[0-9]*' | sort -u
}
answers() {
    (exec 3<>"/dev/tcp/127.0.0.1/${1##*:}") 2>/dev/null
}
# The report of a reader that found the book, opened it and showed its first chapter.
check_read() { # check_read REPORT LOG
    grep -q '^closed' "$1" || fail "the reader did not get to its close: $(cat "$1" "$2")"
    field result "$1" | grep -qxF "$book|$author" || fail "no result '$book|$author': $(cat "$1")"
    local title
    title=$(field chapter "$1")
    [ -n "$title" ] || fail "no chapter list: $(cat "$1")"
    field page "$1" | grep -qF "$title" || fail "chapter '$title' not shown: $(cat "$1")"
}
check_site_gone() {
    local address
    for address in $(demo_addresses); do
        ! answers "$address" ||
            fail "the demo site at $address still answers after the readers closed"
    done
}
run_from_menu() { # run_from_menu NAME [VAR=VALUE...]: the menu's command, driven, in the background
    local name=$1
    shift
    env VELTRANE_DRIVE_REPORT="$scratch/$name.report" VELTRANE_DRIVE_BOOK="$book" "$@" \
        "${menu_command[@]}" >"$scratch/$name.log" 2>&1 &
}

# 1. A new user: nothing in the data directory yet.
run_from_menu first VELTRANE_DRIVE_SHELVE=1
wait $! || fail "the reader ended with $?: $(cat "$scratch/first.log")"
check_read "$scratch/first.report" "$scratch/first.log"
shipped_sites=$(veltrane-sites list --db "$prefix/share/veltrane/sk.mdb" | paste -sd'|')
[ "$(field sites "$scratch/first.report")" = "$shipped_sites" ] ||
    fail "the site chooser lists $(field sites "$scratch/first.report"), not $shipped_sites"
field message "$scratch/first.report" | grep -qx '提示|添加成功' ||
    fail "the book was not shelved"
field start "$scratch/first.report" | grep -qF 'veltrane-sites import' ||
    fail "the start page does not say how sites are added: $(field start "$scratch/first.report")"
[ "$(demo_addresses | wc -l)" -eq 1 ] || fail "sk.mdb names other demo addresses: $(demo_addresses)"
demo_addresses | grep -qv ':18086$' || fail "the demo profile still names the default port"
check_site_gone
echo "A new user read '$(field chapter "$scratch/first.report")' of $book."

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
