#!/usr/bin/env bash
# The installer under wine, in a prefix and on a display of its own:
# - a command line it does not accept (an unknown switch, a server address that is no address)
#   ends with exit code 2, says why in the log and installs nothing;
# - a silent install (/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /LOG=... /SERVER=...) ends with 0:
#   the client and the tool in Program Files (the exe's version resource names the version),
#   deployment.json with the server normalised, shortcuts on the public desktop and in the common
#   Start menu that start the client, the Add/Remove Programs entry (name, publisher, version,
#   icon, size, uninstall strings), the exit-lock folder with the Users group allowed to modify
#   what is in it, and a log of every step;
# - the installed client runs (its window appears) and, while it runs, a second install waits,
#   gives up with exit code 3 and changes nothing; once it is closed, the install goes through and
#   keeps deployment.json, the exit-lock files and the per-user data;
# - a silent uninstall removes the program, its shortcuts and its entry, and keeps the exit-lock
#   folder with its files and the per-user data;
# - the interactive installer speaks Indonesian and installs with Enter on each page.
# Usage: install_test.sh <setup.exe> <version> <install_probe.exe> <prefix>
set -u

SETUP=$1
VERSION=$2
PROBE=$3
PREFIX=$4

. "$(dirname "$0")/../smoke/xvfb_session.sh"
. "$(dirname "$0")/wine_session.sh"
. "$(dirname "$0")/install_session.sh"
require_tools Xvfb xdotool iconv
install_session "$PREFIX"

APP=$(install_dir)
run_setup() { # log-name args...
    local log=$1
    shift
    "$WINE" "$SETUP" "$@" "/LOG=$(win "$WORK/$log")" </dev/null >/dev/null 2>&1
}

# ---- refused command lines ----
run_setup bad-switch.txt /VERYSILENT /SEVER=https://cbt.sekolah.sch.id
RC=$?
[ "$RC" -eq 2 ] || fail "an unknown switch gave exit code $RC, expected 2"
log_text "$WORK/bad-switch.txt" | grep -q '^.* Opsi tidak dikenal: /SEVER=https://cbt.sekolah.sch.id' ||
    fail "no reason in the log: $(log_text "$WORK/bad-switch.txt")"
run_setup bad-server.txt /VERYSILENT '/SERVER=https://cbt sekolah'
RC=$?
[ "$RC" -eq 2 ] || fail "a server with a blank gave exit code $RC, expected 2"
log_text "$WORK/bad-server.txt" | grep -q "Alamat server tidak valid: 'https://cbt sekolah'" ||
    fail "no reason in the log: $(log_text "$WORK/bad-server.txt")"
[ ! -e "$APP" ] || fail "a refused command line installed something"
uninstall_key_exists && fail "a refused command line registered the client"

# ---- silent install ----
run_setup install.txt /VERYSILENT /SUPPRESSMSGBOXES /NORESTART '/SERVER= cbt.sman1.sch.id// '
RC=$?
[ "$RC" -eq 0 ] || fail "silent install exit code $RC: $(log_text "$WORK/install.txt")"
LOG=$(log_text "$WORK/install.txt")
echo "$LOG" | grep -q 'Pemasangan selesai. Kode keluar 0.$' || fail "log: $LOG"
for f in tavrosel-exam.exe tavrosel-exam-tool.exe uninstall.exe; do
    [ -f "$APP/$f" ] || fail "$f not installed: $(ls "$APP")"
done
ls "$APP" | grep -q '\.old$\|\.tmp$' && fail "leftovers in the program folder: $(ls "$APP")"
GOT=$("$WINE" "$PROBE" version 'C:\Program Files\Tavrosel Exam\tavrosel-exam.exe' | tr -d '\r')
[ "$GOT" = "$VERSION" ] || fail "installed exe has version '$GOT', expected $VERSION"
GOT=$(cat "$APP/deployment.json")
[ "$GOT" = '{"base_url":"https://cbt.sman1.sch.id"}' ] || fail "deployment.json: $GOT"
for lnk in 'C:\users\Public\Desktop\Tavrosel Exam.lnk' \
    'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Tavrosel Exam\Tavrosel Exam.lnk'; do
    GOT=$("$WINE" "$PROBE" shortcut "$lnk" | tr -d '\r')
    [ "$GOT" = 'C:\Program Files\Tavrosel Exam\tavrosel-exam.exe' ] ||
        fail "shortcut $lnk starts '$GOT'"
done
[ "$(reg_value DisplayName)" = "Tavrosel Exam" ] || fail "DisplayName '$(reg_value DisplayName)'"
[ "$(reg_value Publisher)" = "Tavrosel" ] || fail "Publisher '$(reg_value Publisher)'"
[ "$(reg_value DisplayVersion)" = "$VERSION" ] || fail "DisplayVersion '$(reg_value DisplayVersion)'"
[ "$(reg_value DisplayIcon)" = '"C:\Program Files\Tavrosel Exam\tavrosel-exam.exe",0' ] ||
    fail "DisplayIcon '$(reg_value DisplayIcon)'"
[ "$(reg_value UninstallString)" = '"C:\Program Files\Tavrosel Exam\uninstall.exe"' ] ||
    fail "UninstallString '$(reg_value UninstallString)'"
[ "$(reg_value QuietUninstallString)" = '"C:\Program Files\Tavrosel Exam\uninstall.exe" /VERYSILENT' ] ||
    fail "QuietUninstallString '$(reg_value QuietUninstallString)'"
SIZE=$(reg_value EstimatedSize)
[ $((SIZE)) -gt 5000 ] || fail "EstimatedSize '$SIZE' (KB) is not the installed size"
[ -d "$(machine_dir)" ] || fail "no exit-lock folder"
echo "$LOG" | grep -q 'Hak akses: grup Users (S-1-5-32-545) boleh mengubah isi C:\\ProgramData\\TavroselExamBrowser (Modify, diwarisi berkas dan subfolder).$' ||
    fail "the grant to Users is not in the log: $LOG"
# Wine keeps no Windows access rules on disk: it maps them to the Unix mode, a grant of write to a
# group of the user's (Users) to the group's write bit. That much is seen here; the rules
# themselves are on the release checklist.
MODE=$(stat -c %A "$(machine_dir)")
[ "${MODE:5:1}" = w ] || fail "the exit-lock folder was not made writable for Users (mode $MODE)"

# ---- a run, and an install while it runs ----
mkdir -p "$(local_app_data)/TavroselExamZembra"
echo '{"base_url": "https://x.example", "zoom_scale": 1.2}' >"$(local_app_data)/TavroselExamZembra/config.json"
echo '{"proctor_ip":"10.1.1.9","exit_lock":true,"updated_at":1}' >"$(machine_dir)/proctor_state.json"
"$WINE" 'C:\Program Files\Tavrosel Exam\tavrosel-exam.exe' --windowed \
    --base-url http://127.0.0.1:9 >"$WORK/client.log" 2>&1 &
CLIENT=$!
track "$CLIENT"
has_window() { xdotool search --name '^Tavrosel Exam Browser$' >/dev/null 2>&1; }
wait_for 600 has_window || fail "the installed client opened no window"
BEFORE=$(md5sum "$APP/tavrosel-exam.exe")
START=$(date +%s)
run_setup while-running.txt /VERYSILENT /SUPPRESSMSGBOXES /NORESTART
RC=$?
WAITED=$(($(date +%s) - START))
[ "$RC" -eq 3 ] || fail "install over a running client: exit code $RC, expected 3"
[ "$WAITED" -ge 15 ] || fail "the installer gave up after ${WAITED} s without waiting"
log_text "$WORK/while-running.txt" | grep -q 'Tavrosel Exam masih berjalan (tavrosel-exam.exe) setelah menunggu 20 detik. Tidak ada yang diubah. Kode keluar 3.$' ||
    fail "log: $(log_text "$WORK/while-running.txt")"
[ "$(md5sum "$APP/tavrosel-exam.exe")" = "$BEFORE" ] || fail "the running client's exe changed"
kill -0 "$CLIENT" 2>/dev/null || fail "the client ended during the install"
"$WINE" taskkill /IM tavrosel-exam.exe </dev/null >/dev/null 2>&1
wait_for 300 bash -c "! kill -0 $CLIENT 2>/dev/null" || fail "the client did not close"
run_setup again.txt /VERYSILENT /SUPPRESSMSGBOXES /NORESTART
RC=$?
[ "$RC" -eq 0 ] || fail "install after closing: exit code $RC: $(log_text "$WORK/again.txt")"
GOT=$(cat "$APP/deployment.json")
[ "$GOT" = '{"base_url":"https://cbt.sman1.sch.id"}' ] || fail "an install without /SERVER changed deployment.json: $GOT"
grep -q '"exit_lock":true' "$(machine_dir)/proctor_state.json" || fail "the exit-lock file changed"
grep -q 'x.example' "$(local_app_data)/TavroselExamZembra/config.json" || fail "the per-user data changed"

# ---- silent uninstall ----
"$WINE" 'C:\Program Files\Tavrosel Exam\uninstall.exe' /VERYSILENT "/LOG=$(win "$WORK/uninstall.txt")" \
    </dev/null >/dev/null 2>&1
RC=$?
[ "$RC" -eq 0 ] || fail "uninstall exit code $RC"
# The uninstaller runs on from a copy of itself in the temporary folder.
wait_for 300 bash -c "[ ! -e '$APP' ]" || fail "program folder still there: $(ls "$APP")"
wait_for 100 bash -c "! '$WINE' reg query '$UNINSTALL_KEY' </dev/null >/dev/null 2>&1" ||
    fail "Add/Remove Programs still lists the client"
[ ! -e "$(unix 'C:\users\Public\Desktop\Tavrosel Exam.lnk')" ] || fail "desktop shortcut left"
[ ! -e "$(unix 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Tavrosel Exam')" ] ||
    fail "Start-menu folder left"
grep -q '"exit_lock":true' "$(machine_dir)/proctor_state.json" || fail "uninstall touched the exit-lock folder"
grep -q 'x.example' "$(local_app_data)/TavroselExamZembra/config.json" || fail "uninstall touched the per-user data"
log_text "$WORK/uninstall.txt" | grep -q 'Data pengguna dan folder TavroselExamBrowser tidak disentuh.$' ||
    fail "uninstall log: $(log_text "$WORK/uninstall.txt")"

# ---- interactive, in Indonesian ----
"$WINE" "$SETUP" </dev/null >"$WORK/interactive.log" 2>&1 &
INTERACTIVE=$!
track "$INTERACTIVE"
wizard() { xdotool search --name '^Instalasi Program Tavrosel Exam' 2>/dev/null | head -n 1 | grep .; }
wait_for 300 wizard >/dev/null || fail "no Indonesian installer window ('Instalasi Program Tavrosel Exam')"
# Welcome, folder, the install itself, finish: Enter presses each page's default button (Lanjut,
# Instal, Selesai); while the files are written it does nothing.
for _ in $(seq 40); do
    kill -0 "$INTERACTIVE" 2>/dev/null || break
    W=$(wizard) && xdotool windowfocus --sync "$W" 2>/dev/null && xdotool key Return
    sleep 1.5
done
kill -0 "$INTERACTIVE" 2>/dev/null && fail "the interactive installer did not finish"
wait "$INTERACTIVE"
RC=$?
[ "$RC" -eq 0 ] || fail "interactive install exit code $RC"
[ -f "$APP/tavrosel-exam.exe" ] || fail "the wizard installed no client"
uninstall_key_exists || fail "the wizard registered no Add/Remove entry"


echo "OK: refused switches (2), silent install (0) with files, version $VERSION, server, shortcuts," \
    "Add/Remove entry, exit-lock folder rights; a running client made it wait and give up (3) after" \
    "${WAITED} s; a second install kept the settings; a silent uninstall kept the data; the" \
    "Indonesian wizard installed"
