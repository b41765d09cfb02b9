#!/usr/bin/env bash
# Schannel under wine against the Linux demo server's HTTPS mode (a certificate for 127.0.0.1
# and localhost that no public root vouches for): refused with the embedded roots, accepted by
# host name with the server's own certificate handed over as the root, refused by address.
# Usage: tls_test.sh <tavrosel_api_tests.exe> <tavrosel-demo-server>
set -u

TESTS=$1
SERVER=$2

. "$(dirname "$0")/../smoke/xvfb_session.sh"
. "$(dirname "$0")/wine_session.sh"
require_tools openssl
: "${WINEPREFIX:?run by scripts/windows_test.sh}"
WORK=$(mktemp -d)
trap cleanup EXIT

"$SERVER" --port 0 --untrusted-tls >"$WORK/server.log" 2>&1 &
track $!
wait_for 100 grep -q '^PORT=' "$WORK/server.log" || fail "demo server printed no port"
PORT=$(sed -n 's/^PORT=//p' "$WORK/server.log")
openssl s_client -connect "127.0.0.1:$PORT" </dev/null 2>/dev/null |
    openssl x509 -outform PEM >"$WORK/server.pem" || fail "could not read the certificate"

TAVROSEL_TLS_ORIGIN="https://localhost:$PORT" TAVROSEL_TLS_CA_FILE="Z:$WORK/server.pem" \
    "$WINE" "$TESTS" --gtest_filter='HttpTlsWindowsTest.*' \
    >"$WORK/tests.log" 2>&1 || fail "the TLS test failed: $(tr -d '\r' <"$WORK/tests.log")"
grep -q '\[  PASSED  \] 1 test' "$WORK/tests.log" || fail "$(tr -d '\r' <"$WORK/tests.log")"
echo "OK: embedded roots refused, handed-over root accepted, other host name refused"
