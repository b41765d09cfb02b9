; TavroselExamSetup-{version}.exe: installs Tavrosel Exam for every user of the PC into Program
; Files, with Start-menu and desktop shortcuts and an uninstaller in Add/Remove Programs.
;
; makensis -DAPP_VERSION=1.0.1 -DAPP_EXE=... -DAPP_TOOL=... -DAPP_ICON=... -DOUT_FILE=... setup.nsi
;
; Command line (case does not matter; values with spaces in double quotes):
;   /VERYSILENT          no window at all (NSIS's own /S does the same)
;   /SUPPRESSMSGBOXES    no message box; every question takes its safe answer (cancel)
;   /NORESTART           accepted; the installer never restarts the PC
;   /LOG="file"          every step written to that file (UTF-16), also when the install fails
;   /SERVER=https://...  the school's exam server, written next to the exe as the client's default
;   /CA="file.pem"       the school's own root certificate(s), trusted by the client in addition
;                        to the public roots built into it
; Exit codes: 0 installed; 1 cancelled by the user; 2 a bad command line (nothing changed);
; 3 the client still runs after the wait (nothing changed); 4 a step failed (program files as
; they were before).
;
; What stays: the per-user data (LOCALAPPDATA\TavroselExamZembra) is never touched, and the
; machine-wide exit-lock folder (ProgramData\TavroselExamBrowser) is created when missing, its
; files left alone. A running client blocks the replacement of its exe: the installer waits for
; it a bounded time and then gives up without changing anything.

Unicode true
Target amd64-unicode
ManifestSupportedOS all
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!ifndef APP_VERSION
  !error "APP_VERSION must be given (-DAPP_VERSION=1.0.1)"
!endif
!ifndef APP_EXE
  !error "APP_EXE must name the client's exe"
!endif
!ifndef APP_TOOL
  !error "APP_TOOL must name the technicians' tool"
!endif
!ifndef APP_ICON
  !error "APP_ICON must name the icon"
!endif
!ifndef OUT_FILE
  !error "OUT_FILE must name the installer to write"
!endif

!define PRODUCT "Tavrosel Exam"
!define PUBLISHER "Tavrosel"
!define EXE_NAME "tavrosel-exam.exe"
!define TOOL_NAME "tavrosel-exam-tool.exe"
!define UNINSTALLER "uninstall.exe"
!define DEPLOYMENT_FILE "deployment.json"
!define ROOTS_FILE "school-ca.pem"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TavroselExam"
!define MACHINE_DIR_NAME "TavroselExamBrowser"
; How long a running client may take to end before the installer gives up.
!define WAIT_SECONDS 20
; The built-in Users group (every local and domain user of the PC), by SID so that it works in
; every language of Windows, and the "Modify" right: read, write, create, delete; no change of
; rights or owner.
!define USERS_SID "S-1-5-32-545"
!define MODIFY_RIGHTS 0x1301BF

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINST_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${APP_VERSION}"
ShowInstDetails show
ShowUninstDetails show
; A file that cannot be written is never skipped: a half-replaced program is worse than none.
AllowSkipFiles off

VIProductVersion "${APP_VERSION}.0"
VIAddVersionKey /LANG=1057 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1057 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1057 "FileDescription" "Pemasang ${PRODUCT}"
VIAddVersionKey /LANG=1057 "FileVersion" "${APP_VERSION}"
VIAddVersionKey /LANG=1057 "ProductVersion" "${APP_VERSION}"
VIAddVersionKey /LANG=1057 "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "x64.nsh"

!define MUI_ICON "${APP_ICON}"
!define MUI_UNICON "${APP_ICON}"
!define MUI_ABORTWARNING
!define MUI_CUSTOMFUNCTION_ABORT LogUserAbort

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Indonesian"

Var CmdRest       ; the part of the command line not yet read
Var Arg           ; the argument NextArg took
Var LogPath
Var LogHandle
Var SuppressBoxes ; 1: /SUPPRESSMSGBOXES
Var InitError     ; the first fault of the command line
Var ServerUrl     ; /SERVER, normalised
Var RootsFile     ; /CA
Var Staging       ; new files wait here until every one of them is written
Var Failed        ; a step of the commit failed

!include "setup_common.nsh"

; ---- install ----

Function .onInit
  ${GetParameters} $CmdRest
  StrCpy $InitError ""
  ${Do}
    Call NextArg
    ${If} $Arg == ""
      ${ExitDo}
    ${EndIf}
    StrCpy $0 $Arg 5
    StrCpy $1 $Arg 8
    StrCpy $2 $Arg 4
    StrCpy $3 $Arg 3
    ${If} $Arg == "/VERYSILENT"
      SetSilent silent
    ${ElseIf} $Arg == "/SUPPRESSMSGBOXES"
      StrCpy $SuppressBoxes 1
    ${ElseIf} $Arg == "/NORESTART"
      ; nothing: this installer never restarts the PC
    ${ElseIf} $0 == "/LOG="
      StrCpy $LogPath $Arg "" 5
      Push $LogPath
      Call Backslashes
      Pop $LogPath
    ${ElseIf} $1 == "/SERVER="
      StrCpy $ServerUrl $Arg "" 8
      Push $ServerUrl
      Call NormalizeServer
      Pop $ServerUrl
      ${If} $ServerUrl == ""
      ${AndIf} $InitError == ""
        StrCpy $4 $Arg "" 8
        StrCpy $InitError "Alamat server tidak valid: '$4'. Contoh: /SERVER=https://cbt.sekolah.sch.id"
      ${EndIf}
    ${ElseIf} $2 == "/CA="
      StrCpy $RootsFile $Arg "" 4
      Push $RootsFile
      Call Backslashes
      Pop $RootsFile
      GetFullPathName $RootsFile $RootsFile
      Push $RootsFile
      Call IsPemCertificate
      Pop $4
      ${If} $4 != 1
      ${AndIf} $InitError == ""
        StrCpy $InitError "Berkas sertifikat tidak dapat dibaca atau bukan sertifikat PEM: $RootsFile"
      ${EndIf}
    ${ElseIf} $Arg == "/S"
    ${OrIf} $Arg == "/NCRC"
      ; NSIS's own switches
    ${ElseIf} $3 == "/D="
      ${ExitDo} ; NSIS's own, always last: the rest of the line is the folder
    ${ElseIf} $InitError == ""
      StrCpy $InitError "Opsi tidak dikenal: $Arg. Opsi yang diterima: /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /LOG=$\"berkas$\" /SERVER=https://... /CA=$\"berkas.pem$\""
    ${EndIf}
  ${Loop}

  Call OpenLog
  ${IfThen} ${Silent} ${|} StrCpy $0 "senyap" ${|}
  ${IfNotThen} ${Silent} ${|} StrCpy $0 "interaktif" ${|}
  Push "Pemasang ${PRODUCT} ${APP_VERSION} dimulai ($0); perintah: $CMDLINE"
  Call Log
  ${If} $InitError != ""
    Push $InitError
    Call Log
    Push "Tidak ada yang diubah. Kode keluar 2."
    Call Log
    Push $InitError
    Call ShowError
    SetErrorLevel 2
    Quit
  ${EndIf}
  ${IfNot} ${RunningX64}
    Push "${PRODUCT} memerlukan Windows 64-bit. Tidak ada yang diubah. Kode keluar 4."
    Call Log
    Push "${PRODUCT} memerlukan Windows 64-bit."
    Call ShowError
    SetErrorLevel 4
    Quit
  ${EndIf}
  SetRegView 64
FunctionEnd

Function LogUserAbort
  Push "Pemasangan dibatalkan oleh pengguna."
  Call Log
FunctionEnd

Function .onInstFailed
  ${If} $Staging != ""
    RMDir /r $Staging
  ${EndIf}
  Push "Pemasangan gagal; berkas program tetap seperti sebelumnya."
  Call Log
FunctionEnd

Section "Tavrosel Exam"
  Push "Folder program: $INSTDIR"
  Call Log

  ; 1. No copy of the client may run from the folder (its exe cannot be replaced while it runs).
  Call WaitForClient
  Pop $0
  ${If} $0 != ""
    Push "${PRODUCT} masih berjalan ($0) setelah menunggu ${WAIT_SECONDS} detik. Tidak ada yang diubah. Kode keluar 3."
    Call Log
    Push "${PRODUCT} masih berjalan. Tutup semua jendela ${PRODUCT} (juga di akun pengguna lain), lalu jalankan pemasang lagi."
    Call ShowError
    SetErrorLevel 3
    Quit
  ${EndIf}

  ; 2. The machine-wide exit-lock folder, before any program file changes.
  Call PrepareMachineDir
  Pop $0
  ${If} $0 != ""
    Push "$0 Berkas program tidak diubah. Kode keluar 4."
    Call Log
    Push $0
    Call ShowError
    SetErrorLevel 4
    Quit
  ${EndIf}

  ; 3. Every new file is written beside the old ones first.
  CreateDirectory $INSTDIR
  StrCpy $Staging "$INSTDIR\pemasangan-baru.tmp"
  RMDir /r $Staging
  ClearErrors
  CreateDirectory $Staging
  SetOutPath $Staging
  File "/oname=${EXE_NAME}" "${APP_EXE}"
  File "/oname=${TOOL_NAME}" "${APP_TOOL}"
  WriteUninstaller "$Staging\${UNINSTALLER}"
  ${If} $ServerUrl != ""
    FileOpen $0 "$Staging\${DEPLOYMENT_FILE}" w
    FileWrite $0 '{"base_url":"$ServerUrl"}'
    FileClose $0
  ${EndIf}
  ${If} $RootsFile != ""
    CopyFiles /SILENT $RootsFile "$Staging\${ROOTS_FILE}"
  ${EndIf}
  SetOutPath $TEMP ; the staging folder must not be the working folder when it goes
  ${If} ${Errors}
    RMDir /r $Staging
    Push "Berkas baru tidak dapat ditulis ke $Staging. Berkas program tidak diubah. Kode keluar 4."
    Call Log
    Push "Berkas ${PRODUCT} tidak dapat ditulis ke $INSTDIR."
    Call ShowError
    SetErrorLevel 4
    Quit
  ${EndIf}
  Push "Berkas baru siap: ${EXE_NAME}, ${TOOL_NAME}, ${UNINSTALLER}"
  Call Log
  ${If} $ServerUrl != ""
    Push "Server ujian: $ServerUrl (${DEPLOYMENT_FILE})"
  ${Else}
    Push "Server ujian tidak diberikan: ${DEPLOYMENT_FILE} yang ada (jika ada) tetap dipakai."
  ${EndIf}
  Call Log
  ${If} $RootsFile != ""
    Push "Sertifikat root sekolah: $RootsFile disalin sebagai ${ROOTS_FILE}"
    Call Log
  ${EndIf}

  ; 4. Each old file steps aside (name.old) and the new one takes its place; one failure puts
  ;    every old file back.
  StrCpy $Failed ""
  !insertmacro COMMIT_FILE exe "${EXE_NAME}"
  !insertmacro COMMIT_FILE tool "${TOOL_NAME}"
  !insertmacro COMMIT_FILE uninst "${UNINSTALLER}"
  !insertmacro COMMIT_FILE deploy "${DEPLOYMENT_FILE}"
  !insertmacro COMMIT_FILE roots "${ROOTS_FILE}"
  ${If} $Failed != ""
    !insertmacro ROLLBACK_FILE exe "${EXE_NAME}"
    !insertmacro ROLLBACK_FILE tool "${TOOL_NAME}"
    !insertmacro ROLLBACK_FILE uninst "${UNINSTALLER}"
    !insertmacro ROLLBACK_FILE deploy "${DEPLOYMENT_FILE}"
    !insertmacro ROLLBACK_FILE roots "${ROOTS_FILE}"
    RMDir /r $Staging
    Push "$Failed tidak dapat diganti; berkas lama dikembalikan. Kode keluar 4."
    Call Log
    Push "$Failed tidak dapat diganti. ${PRODUCT} yang lama tetap terpasang."
    Call ShowError
    SetErrorLevel 4
    Quit
  ${EndIf}
  RMDir /r $Staging
  StrCpy $Staging ""
  !insertmacro DROP_OLD "${EXE_NAME}"
  !insertmacro DROP_OLD "${TOOL_NAME}"
  !insertmacro DROP_OLD "${UNINSTALLER}"
  !insertmacro DROP_OLD "${DEPLOYMENT_FILE}"
  !insertmacro DROP_OLD "${ROOTS_FILE}"
  Push "Berkas program terpasang."
  Call Log

  ; 5. Shortcuts for every user.
  SetShellVarContext all
  ClearErrors
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0
  ${If} ${Errors}
    Push "Pintasan tidak dapat dibuat ($SMPROGRAMS, $DESKTOP). Kode keluar 4."
    Call Log
    Push "Pintasan ${PRODUCT} tidak dapat dibuat."
    Call ShowError
    SetErrorLevel 4
    Quit
  ${EndIf}
  Push "Pintasan: $SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk, $DESKTOP\${PRODUCT}.lnk"
  Call Log

  ; 6. Add/Remove Programs.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ClearErrors
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${APP_VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$\"$INSTDIR\${EXE_NAME}$\",0"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" "$\"$INSTDIR\${UNINSTALLER}$\""
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" "$\"$INSTDIR\${UNINSTALLER}$\" /VERYSILENT"
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
  ${If} ${Errors}
    Push "Pendaftaran di Add/Remove Programs gagal (HKLM\${UNINST_KEY}). Kode keluar 4."
    Call Log
    Push "${PRODUCT} tidak dapat didaftarkan di Add/Remove Programs."
    Call ShowError
    SetErrorLevel 4
    Quit
  ${EndIf}
  Push "Terdaftar di Add/Remove Programs: ${PRODUCT} ${APP_VERSION}, ${PUBLISHER}, $0 KB"
  Call Log
  Push "Pemasangan selesai. Kode keluar 0."
  Call Log
SectionEnd

; ---- uninstall ----

Function un.onInit
  ${GetParameters} $CmdRest
  ${Do}
    Call un.NextArg
    ${If} $Arg == ""
      ${ExitDo}
    ${EndIf}
    StrCpy $0 $Arg 5
    StrCpy $1 $Arg 3
    ${If} $Arg == "/VERYSILENT"
      SetSilent silent
    ${ElseIf} $Arg == "/SUPPRESSMSGBOXES"
      StrCpy $SuppressBoxes 1
    ${ElseIf} $0 == "/LOG="
      StrCpy $LogPath $Arg "" 5
      Push $LogPath
      Call un.Backslashes
      Pop $LogPath
    ${ElseIf} $1 == "_?="
      ${ExitDo} ; NSIS's own, always last
    ${EndIf}
    ; anything else (/NORESTART, /S) changes nothing here
  ${Loop}
  Call un.OpenLog
  Push "Penghapus ${PRODUCT} ${APP_VERSION} dimulai; perintah: $CMDLINE"
  Call un.Log
  SetRegView 64
FunctionEnd

Section "Uninstall"
  Push "Folder program: $INSTDIR"
  Call un.Log
  Call un.WaitForClient
  Pop $0
  ${If} $0 != ""
    Push "${PRODUCT} masih berjalan ($0) setelah menunggu ${WAIT_SECONDS} detik. Tidak ada yang dihapus. Kode keluar 3."
    Call un.Log
    Push "${PRODUCT} masih berjalan. Tutup semua jendela ${PRODUCT}, lalu jalankan penghapus lagi."
    Call un.ShowError
    SetErrorLevel 3
    Quit
  ${EndIf}
  SetShellVarContext all
  Delete "$DESKTOP\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  Delete "$INSTDIR\${EXE_NAME}"
  Delete "$INSTDIR\${EXE_NAME}.old"
  Delete "$INSTDIR\${TOOL_NAME}"
  Delete "$INSTDIR\${TOOL_NAME}.old"
  Delete "$INSTDIR\${DEPLOYMENT_FILE}"
  Delete "$INSTDIR\${ROOTS_FILE}"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only an empty folder goes: whatever else someone put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINST_KEY}"
  Push "Berkas program, pintasan dan pendaftaran dihapus. Data pengguna dan folder ${MACHINE_DIR_NAME} tidak disentuh."
  Call un.Log
SectionEnd
