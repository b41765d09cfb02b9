#!/usr/bin/env bash
# Makes the demo's QR picture of a token with Debian's qrencode (installed by setup.sh):
# docs/demo/token-UTS-MTK-10.png, committed so that the demo and the tests need no qrencode.
# Run again after changing the token; the tests check that the client's QR reader reads it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
TOKEN=${1:-UTS-MTK-10}
mkdir -p docs/demo
# 8 pixels a module and the standard 4-module quiet zone: the size a phone photo of a printout
# would give, and what the dialog's reader expects around the symbol.
qrencode --level=M --size=8 --margin=4 --output="docs/demo/token-$TOKEN.png" "$TOKEN"
echo "docs/demo/token-$TOKEN.png"
