# The installed reader as a new user of a desktop session starts it from the menu, driven by the
# test plugin (menu_start_driver). Sourced by the install tests; its functions run once `prefix`
# (where the reader is installed), `scratch` (an empty directory of the test's) and `plugins` (the
# driver's plugin directory) are set. begin_menu_session then sets `book`, `author` and `data`.

fail() {
    echo "FAILED: $*"
    exit 1
}

# A new user of a desktop session: an empty home, the installed programs on the PATH, and a
# book of the demo site, as the site itself lists it ("title<TAB>author<TAB>chapters").
begin_menu_session() {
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

    IFS=$'\t' read -r book author _ < <(veltrane-demo-site --list-books | head -n 1)
    [ -n "$book" ] || fail "the demo site lists no book"
}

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

# 1. A new user, with nothing in the data directory yet, reads the first chapter of a demo book
# and shelves it; the demo site is gone once the reader has closed.
read_as_new_user() {
    run_from_menu first VELTRANE_DRIVE_SHELVE=1
    wait $! || fail "the reader ended with $?: $(cat "$scratch/first.log")"
    check_read "$scratch/first.report" "$scratch/first.log"
    shipped_sites=$(veltrane-sites list --db "$prefix/share/veltrane/sk.mdb" | paste -sd'|')
    # With two sites or more, the chooser ends with the item that searches them all.
    [[ "$shipped_sites" != *"|"* ]] || shipped_sites="$shipped_sites|全部书库"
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
}
