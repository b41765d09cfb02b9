; Functions of the installer (and, with the un. prefix, of the uninstaller): the command line,
; the log, messages, the wait for a running client, the server address, the machine-wide folder
; and the replacement of one program file.

; ---- used by both ----

!macro SHARED_FUNCTIONS UN

; Takes the next argument off $CmdRest into $Arg ("" when none is left). Blanks outside double
; quotes separate arguments; the quotes themselves are dropped, so /LOG="C:\a b\x.log" gives
; /LOG=C:\a b\x.log. Paths and addresses hold no quotes, so no escapes are needed.
Function ${UN}NextArg
  Push $0
  Push $1
  StrCpy $Arg ""
  ${Do}
    StrCpy $0 $CmdRest 1
    ${If} $0 == " "
    ${OrIf} $0 == "$\t"
      StrCpy $CmdRest $CmdRest "" 1
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
  StrCpy $1 0 ; inside quotes
  ${Do}
    StrCpy $0 $CmdRest 1
    ${If} $0 == ""
      ${ExitDo}
    ${EndIf}
    ${If} $1 == 0
      ${If} $0 == " "
      ${OrIf} $0 == "$\t"
        ${ExitDo}
      ${EndIf}
    ${EndIf}
    StrCpy $CmdRest $CmdRest "" 1
    ${If} $0 == '"'
      IntOp $1 1 - $1
    ${Else}
      StrCpy $Arg "$Arg$0"
    ${EndIf}
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd

; Backslashes <path> -> the path with every "/" turned into "\", as Windows writes it (a path
; given as C:/Users/... names the same file, but not every call takes that form).
Function ${UN}Backslashes
  Exch $0
  Push $1
  Push $2
  Push $3
  StrCpy $1 ""
  StrCpy $2 0
  ${Do}
    StrCpy $3 $0 1 $2
    ${If} $3 == ""
      ${ExitDo}
    ${EndIf}
    ${IfThen} $3 == "/" ${|} StrCpy $3 "\" ${|}
    StrCpy $1 "$1$3"
    IntOp $2 $2 + 1
  ${Loop}
  StrCpy $0 $1
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Opens the file named by /LOG (UTF-16 with a byte-order mark, as Notepad reads it). Without
; /LOG, or when it cannot be created, the steps go to the details window only.
Function ${UN}OpenLog
  StrCpy $LogHandle ""
  ${If} $LogPath != ""
    ClearErrors
    FileOpen $LogHandle $LogPath w
    ${If} ${Errors}
      StrCpy $LogHandle ""
    ${Else}
      FileWriteWord $LogHandle 0xFEFF
    ${EndIf}
  ${EndIf}
FunctionEnd

; Log <text>: one time-stamped line. Each line is written through at once, so the log is whole
; however the installer ends.
Function ${UN}Log
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  DetailPrint $0
  ${If} $LogHandle != ""
    ${GetTime} "" "L" $1 $2 $3 $4 $5 $6 $7
    FileWriteUTF16LE $LogHandle "$3-$2-$1 $5:$6:$7 $0$\r$\n"
  ${EndIf}
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; ShowError <text>: a message box, unless the installer is silent or /SUPPRESSMSGBOXES was given.
Function ${UN}ShowError
  Exch $0
  ${If} $SuppressBoxes != 1
    MessageBox MB_OK|MB_ICONSTOP $0 /SD IDOK
  ${EndIf}
  Pop $0
FunctionEnd

; InUse <path> -> 1 when the file exists and cannot be opened for writing: a running program's
; exe cannot, nor can a file another program holds open without sharing it.
Function ${UN}InUse
  Exch $0
  Push $1
  ${If} ${FileExists} $0
    ClearErrors
    FileOpen $1 $0 a
    ${If} ${Errors}
      StrCpy $0 1
    ${Else}
      FileClose $1
      StrCpy $0 0
    ${EndIf}
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; The name of the program file still in use after one look, or "". The leftover of an earlier
; update (tavrosel-exam.exe.old) goes first; it stays only while a copy still runs from it.
Function ${UN}ClientInUse
  Push $0
  Push $1
  StrCpy $0 ""
  Delete "$INSTDIR\${EXE_NAME}.old"
  ${If} ${FileExists} "$INSTDIR\${EXE_NAME}.old"
    StrCpy $0 "${EXE_NAME}.old"
  ${EndIf}
  ${If} $0 == ""
    Push "$INSTDIR\${EXE_NAME}"
    Call ${UN}InUse
    Pop $1
    ${IfThen} $1 == 1 ${|} StrCpy $0 "${EXE_NAME}" ${|}
  ${EndIf}
  ${If} $0 == ""
    Push "$INSTDIR\${TOOL_NAME}"
    Call ${UN}InUse
    Pop $1
    ${IfThen} $1 == 1 ${|} StrCpy $0 "${TOOL_NAME}" ${|}
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; Waits up to WAIT_SECONDS for every copy of the client to end. Pushes "" when none runs, else
; the file that is still in use. Interactive, the user may close the client and try again.
Function ${UN}WaitForClient
  Push $0
  Push $1 ; looks left
  Push $2 ; the wait was logged
  ${Do}
    IntOp $1 ${WAIT_SECONDS} * 4
    StrCpy $2 0
    ${Do}
      Call ${UN}ClientInUse
      Pop $0
      ${If} $0 == ""
      ${OrIf} $1 <= 0
        ${ExitDo}
      ${EndIf}
      ${If} $2 == 0
        Push "$0 sedang dipakai: menunggu ${PRODUCT} ditutup (paling lama ${WAIT_SECONDS} detik)."
        Call ${UN}Log
        StrCpy $2 1
      ${EndIf}
      Sleep 250
      IntOp $1 $1 - 1
    ${Loop}
    ${If} $0 == ""
    ${OrIf} ${Silent}
    ${OrIf} $SuppressBoxes == 1
      ${ExitDo}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} masih berjalan. Tutup semua jendela ${PRODUCT} (juga di akun pengguna lain), lalu pilih Coba Lagi." /SD IDCANCEL IDRETRY again
    ${ExitDo}
    again:
  ${Loop}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

!macroend

!insertmacro SHARED_FUNCTIONS ""
!insertmacro SHARED_FUNCTIONS "un."

; ---- installer only ----

; NormalizeServer <text> -> the origin as the client's normalize_base_url makes it (blanks
; trimmed, every trailing "/" removed, "https://" put in front unless it begins with "http://" or
; "https://", compared exactly), or "" when nothing is left or it holds a character that no web
; address holds (blanks, quotes, backslashes, anything outside printable ASCII): such a value
; would not reach a server, and it is written into a JSON file.
Function NormalizeServer
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  ${Do}
    StrCpy $1 $0 1
    ${If} $1 == " "
    ${OrIf} $1 == "$\t"
      StrCpy $0 $0 "" 1
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
  ${Do}
    StrCpy $1 $0 1 -1
    ${If} $1 == " "
    ${OrIf} $1 == "$\t"
      StrCpy $0 $0 -1
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
  ${Do}
    StrCpy $1 $0 1 -1
    ${If} $1 == "/"
      StrCpy $0 $0 -1
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
  ${If} $0 != ""
    StrCpy $1 $0 7
    StrCpy $2 $0 8
    ${IfNot} $1 S== "http://"
    ${AndIfNot} $2 S== "https://"
      StrCpy $0 "https://$0"
    ${EndIf}
    ; Every character must be one a URL may carry.
    StrCpy $4 "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/?#[]@!$$&'()*+,;=%"
    StrCpy $2 0
    ${Do}
      StrCpy $1 $0 1 $2
      ${If} $1 == ""
        ${ExitDo}
      ${EndIf}
      StrCpy $3 0
      ${Do}
        StrCpy $5 $4 1 $3
        ${If} $5 == ""
          StrCpy $0 "" ; not allowed
          ${ExitDo}
        ${EndIf}
        ${If} $5 S== $1
          ${ExitDo}
        ${EndIf}
        IntOp $3 $3 + 1
      ${Loop}
      ${If} $0 == ""
        ${ExitDo}
      ${EndIf}
      IntOp $2 $2 + 1
    ${Loop}
  ${EndIf}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; IsPemCertificate <path> -> 1 when the file can be read and holds a PEM certificate.
Function IsPemCertificate
  Exch $0
  Push $1
  Push $2
  StrCpy $2 0
  ClearErrors
  FileOpen $1 $0 r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileRead $1 $0
      ${If} ${Errors}
        ${ExitDo}
      ${EndIf}
      StrCpy $0 $0 27
      ${If} $0 S== "-----BEGIN CERTIFICATE-----"
        StrCpy $2 1
        ${ExitDo}
      ${EndIf}
    ${Loop}
    FileClose $1
  ${EndIf}
  StrCpy $0 $2
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Creates the machine-wide exit-lock folder when it is missing and grants the Users group the
; Modify right on it, inherited by every file and folder inside. The client of each student and
; the lab's components write the exit-lock files there and replace one another's (a replacement
; deletes the old file), which the default rights of ProgramData (each user may change only the
; files they created) would refuse. The grant is merged into the folder's rights: every other
; entry stays, and the files in the folder are not touched. Pushes "" or the reason it failed.
Function PrepareMachineDir
  Push $0 ; folder
  Push $1 ; SID of Users
  Push $2 ; result of a call
  Push $3 ; current DACL (inside $4)
  Push $4 ; security descriptor
  Push $5 ; EXPLICIT_ACCESS_W
  Push $6 ; new DACL
  Push $7 ; what went wrong
  StrCpy $7 ""
  ReadEnvStr $0 ProgramData
  ${If} $0 == ""
    StrCpy $0 "C:\ProgramData"
  ${EndIf}
  StrCpy $0 "$0\${MACHINE_DIR_NAME}"
  ${If} ${FileExists} "$0\*.*"
    Push "Folder exit-lock $0 sudah ada; isinya tidak diubah."
    Call Log
  ${Else}
    ClearErrors
    CreateDirectory $0
    ${If} ${Errors}
      StrCpy $7 "Folder exit-lock $0 tidak dapat dibuat."
    ${Else}
      Push "Folder exit-lock $0 dibuat."
      Call Log
    ${EndIf}
  ${EndIf}
  ${If} $7 == ""
    System::Call 'advapi32::ConvertStringSidToSidW(w "${USERS_SID}", *p .r1) i .r2'
    ${If} $2 == 0
      StrCpy $7 "SID grup Users tidak dapat dibaca."
    ${Else}
      System::Call 'advapi32::GetNamedSecurityInfoW(w r0, i 1, i 4, p 0, p 0, *p .r3, p 0, *p .r4) i .r2'
      ${If} $2 != 0
        StrCpy $7 "Hak akses folder $0 tidak dapat dibaca (kode $2)."
      ${Else}
        ; EXPLICIT_ACCESS_W on x64: rights, GRANT_ACCESS, SUB_CONTAINERS_AND_OBJECTS_INHERIT,
        ; padding, then TRUSTEE_W: no multiple trustee, NO_MULTIPLE_TRUSTEE, TRUSTEE_IS_SID,
        ; TRUSTEE_IS_WELL_KNOWN_GROUP, padding, the SID.
        System::Call '*(i ${MODIFY_RIGHTS}, i 1, i 3, i 0, p 0, i 0, i 0, i 5, i 0, p r1) p .r5'
        System::Call 'advapi32::SetEntriesInAclW(i 1, p r5, p r3, *p .r6) i .r2'
        ${If} $2 != 0
          StrCpy $7 "Hak akses folder $0 tidak dapat disusun (kode $2)."
        ${Else}
          System::Call 'advapi32::SetNamedSecurityInfoW(w r0, i 1, i 4, p 0, p 0, p r6, p 0) i .r2'
          ${If} $2 != 0
            StrCpy $7 "Hak akses folder $0 tidak dapat diberikan (kode $2)."
          ${EndIf}
          System::Call 'kernel32::LocalFree(p r6)'
        ${EndIf}
        System::Free $5
        System::Call 'kernel32::LocalFree(p r4)'
      ${EndIf}
      System::Call 'kernel32::LocalFree(p r1)'
    ${EndIf}
  ${EndIf}
  ${If} $7 == ""
    Push "Hak akses: grup Users (${USERS_SID}) boleh mengubah isi $0 (Modify, diwarisi berkas dan subfolder)."
    Call Log
  ${EndIf}
  StrCpy $0 $7
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; COMMIT_FILE <id> <name>: when the staging folder holds <name>, the installed one (if any) is
; renamed to <name>.old and the new one moved in. $Failed names the first file that could not be
; moved; after it nothing more is tried. $Committed_<id> records what was done, for the rollback.
!macro COMMIT_FILE ID NAME
  Var /GLOBAL Committed_${ID}
  StrCpy $Committed_${ID} ""
  ${If} $Failed == ""
  ${AndIf} ${FileExists} "$Staging\${NAME}"
    ${If} ${FileExists} "$INSTDIR\${NAME}"
      Delete "$INSTDIR\${NAME}.old"
      ClearErrors
      Rename "$INSTDIR\${NAME}" "$INSTDIR\${NAME}.old"
      ${If} ${Errors}
        StrCpy $Failed "${NAME}"
      ${Else}
        StrCpy $Committed_${ID} "aside"
      ${EndIf}
    ${EndIf}
    ${If} $Failed == ""
      ClearErrors
      Rename "$Staging\${NAME}" "$INSTDIR\${NAME}"
      ${If} ${Errors}
        StrCpy $Failed "${NAME}"
      ${Else}
        StrCpy $Committed_${ID} "$Committed_${ID}+new"
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

; ROLLBACK_FILE <id> <name>: undoes what COMMIT_FILE did to <name>.
!macro ROLLBACK_FILE ID NAME
  ${If} $Committed_${ID} == "+new"
    Delete "$INSTDIR\${NAME}"
  ${ElseIf} $Committed_${ID} == "aside+new"
    Delete "$INSTDIR\${NAME}"
    Rename "$INSTDIR\${NAME}.old" "$INSTDIR\${NAME}"
  ${ElseIf} $Committed_${ID} == "aside"
    Rename "$INSTDIR\${NAME}.old" "$INSTDIR\${NAME}"
  ${EndIf}
!macroend

; DROP_OLD <name>: the replaced file goes. tavrosel-exam.exe.old stays if a copy started from it
; in the meantime; the client deletes it at its next start.
!macro DROP_OLD NAME
  Delete "$INSTDIR\${NAME}.old"
!macroend
