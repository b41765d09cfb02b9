#!/usr/bin/env bash
# The self-update end to end under wine, in a prefix and on a display of its own, through the
# real client and the real installers:
# - a test CA of its own signs the Linux demo server's certificate for localhost; the current
#   release is installed silently with /SERVER= that server and /CA= that CA, so the client
#   (started without --base-url) asks that server over HTTPS and trusts it through the school-CA
#   file beside the exe, nothing else;
# - the server offers the next release's real installer (the same sources, the version raised),
#   first with a wrong SHA-256: the client downloads it with progress and refuses it, and nothing
#   runs (no installer, no log);
# - with the right digest but the program file held by another process, the installer started by
#   the client through cmd.exe waits, gives up (exit code 3) and writes the log named on its
#   command line; the client had ended, and started again it is the old release and works;
# - once nothing holds the file, the client's update replaces it: the log says so, the exe is the
#   next release, the school's settings stay; the next start removes an .exe.old leftover beside
#   it and the diagnostics window shows the new version.
# Usage: update_test.sh <setup> <version> <next setup> <next version> <next code>
#                       <install_probe.exe> <tavrosel-demo-server> <close_window> <prefix>
set -u

SETUP=$1
VERSION=$2
NEXT_SETUP=$3
NEXT_VERSION=$4
NEXT_CODE=$5
PROBE=$6
SERVER=$7
CLOSE=$8
PREFIX=$9

. "$(dirname "$0")/../smoke/xvfb_session.sh"
. "$(dirname "$0")/wine_session.sh"
. "$(dirname "$0")/install_session.sh"
require_tools Xvfb xdotool iconv openssl curl
install_session "$PREFIX"
APP=$(install_dir)
EXE='C:\Program Files\Tavrosel Exam\tavrosel-exam.exe'
TEMP_DIR=$(unix "$("$WINE" cmd /c 'echo %TEMP%' </dev/null 2>/dev/null | tr -d '\r')")
UPDATE_LOG="$TEMP_DIR/tavrosel_zembra_update.log"
# What an earlier run of this test left in the prefix's temporary folder.
rm -f "$UPDATE_LOG" "$TEMP_DIR"/tavrosel_exam_zembra_v* "$TEMP_DIR"/Tavrosel_Exam_Windows_Zembra_Setup_v*
CODE=$(sed -n 's/^#define TAVROSEL_VERSION_CODE //p' "$(dirname "$0")/../../src/common/version.cpp")

# ---- a school CA, a server certificate it signed, the demo server over HTTPS ----
cd "$WORK" || fail "no work folder"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj "/CN=Tavrosel Test School CA" -keyout ca.key -out ca.pem >openssl.log 2>&1 ||
    fail "no test CA"
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=localhost" \
    -keyout server.key -out server.csr >>openssl.log 2>&1 || fail "no server key"
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' >server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile server.ext -out server.pem >>openssl.log 2>&1 || fail "no server certificate"
cd - >/dev/null || exit 1

"$SERVER" --port 0 --log-requests --tls-cert "$WORK/server.pem" --tls-key "$WORK/server.key" \
    --installer "$NEXT_SETUP" --offer-version "$NEXT_VERSION:$NEXT_CODE" >"$WORK/server.log" 2>&1 &
track $!
wait_for 100 grep -q '^ORIGIN=' "$WORK/server.log" || fail "demo server printed no origin"
ORIGIN=$(sed -n 's/^ORIGIN=//p' "$WORK/server.log")
demo() { curl -sf --cacert "$WORK/ca.pem" -X POST -d '' "$ORIGIN/demo/update?$1" >/dev/null; }
# The first download comes slowly, so that its progress can be seen.
demo "offer=1&wrong_sha256=1&slow=1" || fail "the demo server did not take the offer"

# ---- the current release, installed for that server and CA ----
"$WINE" "$SETUP" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART "/LOG=$(win "$WORK/install.txt")" \
    "/SERVER=$ORIGIN" "/CA=$(win "$WORK/ca.pem")" </dev/null >/dev/null 2>&1
RC=$?
[ "$RC" -eq 0 ] || fail "install exit code $RC: $(log_text "$WORK/install.txt")"
cmp -s "$WORK/ca.pem" "$APP/school-ca.pem" || fail "the school CA was not installed"

# ---- the client, seen through its probe file ----
PROBE_FILE="$WORK/probe.txt"
CLIENT=""
start_client() {
    rm -f "$PROBE_FILE"
    TAVROSEL_PROBE_FILE="$(win "$PROBE_FILE")" "$WINE" "$EXE" --windowed >"$WORK/client.log" 2>&1 &
    CLIENT=$!
    track "$CLIENT"
    wait_for 600 window_id >/dev/null || fail "the installed client opened no window"
}
window_id() { xdotool search --name '^Tavrosel Exam Browser$' 2>/dev/null | head -n 1 | grep .; }
screen() { cut -f3 "$PROBE_FILE" 2>/dev/null | tr '\n' '|'; }
shows() { [ -f "$PROBE_FILE" ] && cut -f3 "$PROBE_FILE" | grep -qF -- "$1"; }
# click TEXT: the middle of the last item labelled exactly TEXT (or with that tooltip).
click() {
    local rect wid
    rect=$(awk -F'\t' -v t="$1" '$3 == t || $4 == t { r = $1 } END { print r }' "$PROBE_FILE")
    [ -n "$rect" ] || fail "nothing labelled '$1' to click"
    read -r _ x0 y0 x1 y1 <<<"$rect"
    wid=$(window_id) || fail "no window to click in"
    xdotool mousemove --window "$wid" $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) click 1
}
client_ended() { ! kill -0 "$CLIENT" 2>/dev/null; }
update_log_says() { log_text "$UPDATE_LOG" | grep -q -- "$1"; }
asked_with_code() { grep -q "^REQUEST GET /api/check-update?app=windows_zembra&version_code=$1\$" "$WORK/server.log"; }

start_client
wait_for 300 asked_with_code "$CODE" || fail "the client did not ask its installed server for updates"
wait_for 300 shows "Unduh & Pasang" || fail "no update offered: $(screen)"
click "Unduh & Pasang"
wait_for 300 shows "Mengunduh & memverifikasi SHA-256 pembaruan... " ||
    fail "no download shown: $(screen)"
wait_for 300 bash -c "cut -f3 '$PROBE_FILE' | grep -q '^Mengunduh & memverifikasi SHA-256 pembaruan\.\.\. [0-9]*% ([0-9]*,[0-9] / [0-9]*,[0-9] MB)\$'" ||
    fail "no progress shown: $(screen)"
demo "slow=0" || fail "the demo server did not speed up"
wait_for 300 shows "Checksum SHA-256 tidak cocok (expected=0000000000000000000000000000000000000000000000000000000000000000" ||
    fail "a wrong digest was not refused: $(screen)"
grep -q '^REQUEST GET /downloads/' "$WORK/server.log" || fail "nothing was downloaded"
sleep 2 # what a wrongly started installer would need to show itself
client_ended && fail "the client ended after a refused download"
[ ! -e "$UPDATE_LOG" ] || fail "an installer ran after a refused download"
ls "$TEMP_DIR" | grep -q 'tavrosel_exam_zembra_v\|Tavrosel_Exam_Windows_Zembra_Setup' &&
    fail "the refused download was left behind: $(ls "$TEMP_DIR")"

# ---- the right digest, but the program file in use: the installer fails, the old client stays ----
demo "wrong_sha256=0" || fail "the demo server did not take the digest"
"$WINE" "$PROBE" hold "$EXE" "$(win "$WORK/held")" "$(win "$WORK/release")" >"$WORK/holder.log" 2>&1 &
HOLDER=$!
track "$HOLDER"
wait_for 300 test -f "$WORK/held" || fail "the program file could not be held"
BEFORE=$(md5sum <"$APP/tavrosel-exam.exe")
# The client keeps the offer it was given; asking again takes the right digest.
CHECKS=$(grep -c '^REQUEST GET /api/check-update' "$WORK/server.log")
click "Cek Update (v$VERSION)"
wait_for 300 bash -c "[ \$(grep -c '^REQUEST GET /api/check-update' '$WORK/server.log') -gt $CHECKS ]" ||
    fail "the manual update check did not reach the server"
sleep 1
click "Unduh & Pasang"
wait_for 600 client_ended || fail "the client did not end for the installer: $(screen)"
wait "$CLIENT"
RC=$?
[ "$RC" -eq 0 ] || fail "the client ended with $RC for the installer"
wait_for 600 update_log_says 'Kode keluar 3' ||
    fail "the installer did not give up on the held file: $(log_text "$UPDATE_LOG")"
FIRST=$(log_text "$UPDATE_LOG" | head -n 1)
# Wine's `start` passes the arguments on re-quoted (the quotes around the log's path go, as it has
# no blank); Windows passes them as written. The installer reads both alike.
case "$FIRST" in
*'perintah: "C:\users\'*'Temp\Tavrosel_Exam_Windows_Zembra_Setup_v'"$NEXT_CODE"'.exe" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /LOG='*'C:\users\'*'Temp\tavrosel_zembra_update.log'*) ;;
*) fail "the installer was not started with the update's command line: $FIRST" ;;
esac
[ "$(md5sum <"$APP/tavrosel-exam.exe")" = "$BEFORE" ] || fail "a failed installer changed the exe"
touch "$WORK/release"
wait "$HOLDER"
rm -f "$UPDATE_LOG"
start_client
GOT=$("$WINE" "$PROBE" version "$EXE" | tr -d '\r')
[ "$GOT" = "$VERSION" ] || fail "after the failed update the exe is version '$GOT'"
wait_for 300 shows "Unduh & Pasang" || fail "the old client offers no update again"
click "Lapor Kendala / Debugger"
wait_for 100 shows "Tavrosel Exam Windows Zembra v$VERSION+$CODE (Zero-WebView)" ||
    fail "the old client's diagnostics: $(screen)"
"$CLOSE" "$(window_id)" || fail "could not close the diagnostics' client"
wait_for 300 client_ended || fail "the old client did not close"

# ---- the update goes through ----
start_client
wait_for 300 shows "Unduh & Pasang" || fail "no update offered the second time"
click "Unduh & Pasang"
wait_for 600 client_ended || fail "the client did not end for the installer: $(screen)"
wait_for 600 update_log_says 'Kode keluar' ||
    fail "the installer wrote no log"
LOG=$(log_text "$UPDATE_LOG")
echo "$LOG" | grep -q 'Pemasangan selesai. Kode keluar 0.$' || fail "the update failed: $LOG"
GOT=$("$WINE" "$PROBE" version "$EXE" | tr -d '\r')
[ "$GOT" = "$NEXT_VERSION" ] || fail "after the update the exe is version '$GOT'"
grep -q "\"base_url\":\"$ORIGIN\"" "$APP/deployment.json" || fail "the update lost the server"
cmp -s "$WORK/ca.pem" "$APP/school-ca.pem" || fail "the update lost the school CA"

# ---- the next start: leftover gone, the new version shown ----
cp "$APP/tavrosel-exam-tool.exe" "$APP/tavrosel-exam.exe.old" # as a copy still running would leave
start_client
wait_for 300 bash -c "[ ! -e '$APP/tavrosel-exam.exe.old' ]" || fail "the .exe.old leftover stayed"
wait_for 300 asked_with_code "$NEXT_CODE" || fail "the new client did not ask with its own version code"
wait_for 300 shows "TAVROSEL EXAM" || fail "the new client shows no home screen"
click "Lapor Kendala / Debugger"
wait_for 100 shows "Tavrosel Exam Windows Zembra v$NEXT_VERSION+$NEXT_CODE (Zero-WebView)" ||
    fail "the diagnostics window: $(screen)"
"$CLOSE" "$(window_id)" || fail "could not close the client"
wait_for 300 client_ended || fail "the new client did not close"

echo "OK: v$VERSION installed for $ORIGIN with its own CA; a wrong SHA-256 ran nothing; a held" \
    "file made the installer give up (3) and v$VERSION still ran; the update to v$NEXT_VERSION" \
    "replaced it, kept the settings, the leftover went and the diagnostics show v$NEXT_VERSION"
