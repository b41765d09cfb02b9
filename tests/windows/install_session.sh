# Sourced by the installer tests (after xvfb_session.sh and wine_session.sh): a display and a
# wine prefix of their own, and what the installer leaves, seen from Linux.
#   install_session PREFIX      a work folder, Xvfb (no window manager), the prefix made or reused
#                               and emptied of an earlier run's installation, a warm wineserver
#   win PATH                    the Windows name of a Linux path (Z:\...)
#   unix WINPATH                the Linux name of a path in the prefix (C:\... -> .../drive_c/...)
#   log_text FILE               the installer's log (UTF-16) as UTF-8
#   install_dir                 the installed program folder, Linux name
#   machine_dir                 the machine-wide exit-lock folder, Linux name
#   uninstall_key_exists        whether Add/Remove Programs lists the client

UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TavroselExam'

install_session() {
    local prefix=$1
    WORK=$(mktemp -d)
    trap 'wine_stop; cleanup' EXIT
    # Nothing of the caller's environment may reach the client in wine as a Windows setting.
    unset LOCALAPPDATA ProgramData TAVROSEL_BASE_URL
    # No .desktop files or menu entries on this machine for the shortcuts the installer makes.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    track $!
    wait_for 100 test -s "$WORK/display" || fail "Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$WORK/display")"
    wine_prefix "$prefix" || fail "wine prefix not made"
    wine_start
    # A prefix kept from an earlier run starts without the client, its data or its folder.
    "$WINE" reg delete "$UNINSTALL_KEY" /f </dev/null >/dev/null 2>&1
    rm -rf "$(install_dir)" "$(machine_dir)" "$(unix 'C:\users\Public\Desktop')/Tavrosel Exam.lnk" \
        "$(unix 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')/Tavrosel Exam" \
        "$(local_app_data)/TavroselExamZembra"
}

win() {
    local path=$1
    echo "Z:${path//\//\\}"
}

unix() {
    local path=${1//\\//}
    case "$path" in
    [Cc]:/*) echo "$WINEPREFIX/drive_c/${path:3}" ;;
    *) echo "$path" ;;
    esac
}

log_text() { iconv -f UTF-16 -t UTF-8 "$1" 2>/dev/null | tr -d '\r'; }

install_dir() { unix 'C:\Program Files\Tavrosel Exam'; }
machine_dir() { unix 'C:\ProgramData\TavroselExamBrowser'; }
local_app_data() { echo "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local"; }

uninstall_key_exists() {
    "$WINE" reg query "$UNINSTALL_KEY" </dev/null >/dev/null 2>&1
}

# reg_value NAME: one value of the client's Add/Remove Programs entry.
reg_value() {
    "$WINE" reg query "$UNINSTALL_KEY" /v "$1" </dev/null 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z]* *//p"
}
