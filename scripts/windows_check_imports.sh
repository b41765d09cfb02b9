#!/usr/bin/env bash
# Fails unless every named Windows executable imports only DLLs that every Windows 10/11 PC has:
# a DLL of the compiler's runtime (libstdc++, libgcc, winpthread) or of a library would make the
# program fail to start on a lab PC that lacks it.
set -euo pipefail
SYSTEM_DLLS="advapi32 bcrypt comctl32 comdlg32 crypt32 gdi32 imm32 kernel32 msvcrt ole32 oleaut32
opengl32 powrprof secur32 shell32 shlwapi user32 uuid version winmm ws2_32"
status=0
for exe in "$@"; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
    for dll in $dlls; do
        name=${dll%.dll}
        case " $(echo $SYSTEM_DLLS) " in
        *" $name "*) ;;
        *)
            case "$name" in
            api-ms-win-*) ;;
            *)
                echo "$(basename "$exe") memuat DLL bukan bawaan sistem: $dll" >&2
                status=1
                ;;
            esac
            ;;
        esac
    done
done
exit $status
