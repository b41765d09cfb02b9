# Sourced by the scripts that run Windows programs under wine: the tests' own wine prefix, made
# once, and a warm wineserver for one run.
#   wine_prefix DIR [EXTRA_REG_FILE]  makes or reuses the prefix DIR and exports WINEPREFIX
#   wine_start                         starts the persistent wineserver and warms it up
#   wine_stop                          ends the wineserver (and every wine process of the prefix)
# Lessons: a test that crashes opens wine's crash dialog and hangs until the ctest timeout unless
# ShowCrashDialog is 0; a cold wine start costs about a second per process, a warm one ~30 ms; a
# wineserver started from inside ctest keeps ctest's output pipe open, so the warm-up run has all
# three standard streams redirected.

WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
export WINE WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: the tests need neither, and their installers would ask in a dialog.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

wine_prefix() {
    local dir=$1
    export WINEPREFIX=$dir
    if [ -f "$dir/.tavrosel-ready" ]; then
        return 0
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    "$WINE" wineboot --init </dev/null >"$dir.boot.log" 2>&1 || {
        tail -n 20 "$dir.boot.log" >&2
        return 1
    }
    "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        </dev/null >/dev/null 2>&1
    # Monitors from Xinerama, so that a two-screen Xvfb counts as two monitors.
    "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /t REG_SZ /d N /f \
        </dev/null >/dev/null 2>&1
    "$WINESERVER" -w
    touch "$dir/.tavrosel-ready"
}

wine_start() {
    "$WINESERVER" -p
    "$WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
}

wine_stop() {
    "$WINESERVER" -k 2>/dev/null || true
}
