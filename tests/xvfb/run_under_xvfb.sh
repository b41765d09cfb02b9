#!/usr/bin/env bash
# Runs a test program on a private Xvfb display with Mesa's software OpenGL (llvmpipe), as the
# tests that need a real X server and OpenGL do:
#   run_under_xvfb.sh PROGRAM [ARGS...]
# Exits with the program's code, or 77 (skipped) when Xvfb is missing.
set -uo pipefail

. "$(dirname "$0")/../smoke/xvfb_session.sh"
require_tools Xvfb
start_session
# Xvfb has no GPU; say so, so that a machine with a GPU driver installed draws the same way.
export LIBGL_ALWAYS_SOFTWARE=1
"$@"
