; The Windows installer: puts the Cantaplex folder under Program Files for all users, or
; under %LOCALAPPDATA%\Programs for the user alone (packaging/windows/install_mode.nsh),
; with a Start-menu shortcut and an uninstaller listed in Apps / Add or Remove Programs.
; makensis gets VERSION, STAGE (the folder holding Cantaplex\) and OUTFILE with -D.
;
;   setup.exe [/S] [/CurrentUser | /AllUsers] [/D=folder]
;       /S installs silently; without /CurrentUser or /AllUsers it installs for all users
;       when run as administrator, for the user alone otherwise.
;   Uninstall.exe [/S]
;       removes what the installer put there; exits with 32 and removes nothing while
;       Cantaplex or its converter runs. Its exit code is that of the removal only when
;       it is run as `Uninstall.exe /S _?=<folder>` (otherwise it goes on from a copy).

; 64-bit stubs: the program is 64-bit, and a 64-bit Wine has no 32-bit support.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!addincludedir "${__FILEDIR__}"
!include "install_mode.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; Administrator rights only for an install for all users: asked for then (install_mode.nsh).
RequestExecutionLevel user
ManifestDPIAware true
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "LegalCopyright" "The Cantaplex Authors"

Var InstallMode

!define MUI_ICON "${STAGE}\Cantaplex.ico"
!define MUI_UNICON "${STAGE}\Cantaplex.ico"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartAsUser
!insertmacro MUI_PAGE_LICENSE "${STAGE}\${PRODUCT}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Asks Windows for administrator rights by starting PROGRAM again through the "runas" verb,
; then ends this run; a silent run cannot ask, so it exits with a code that says so.
!macro ElevateOrExit PROGRAM PARAMETERS
    ${If} ${Silent}
        SetErrorLevel ${EXIT_ELEVATION_REQUIRED}
    ${Else}
        ExecShell "runas" "${PROGRAM}" "${PARAMETERS}"
    ${EndIf}
    Quit
!macroend

Function .onInit
    SetRegView 64
    ${GetParameters} $0
    UserInfo::GetAccountType
    Pop $1
    !insertmacro ChooseInstallMode $0 $1 $InstallMode $2
    ${If} $2 == "both options"
        MessageBox MB_OK|MB_ICONSTOP "Give either /CurrentUser or /AllUsers, not both." /SD IDOK
        SetErrorLevel 87 ; ERROR_INVALID_PARAMETER
        Quit
    ${ElseIf} $2 == "elevation"
        !insertmacro ElevateOrExit "$EXEPATH" "$0"
    ${EndIf}
    !insertmacro UseInstallMode $InstallMode

    ; /D= sets the folder before this runs; otherwise the earlier install's, or the default.
    ${If} $INSTDIR == ""
        ReadRegStr $INSTDIR SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${EndIf}
    ${If} $INSTDIR == ""
        ${If} $InstallMode == "AllUsers"
            StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
        ${Else}
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
        ${EndIf}
    ${EndIf}
FunctionEnd

Function StartAsUser
    Exec '${START_AS_USER_COMMAND}'
FunctionEnd

Section "Cantaplex"
    SetOutPath "$INSTDIR"
    File "${STAGE}\${PRODUCT}\Cantaplex.exe"
    File "${STAGE}\${PRODUCT}\LICENSE.txt"
    File "${STAGE}\${PRODUCT}\THIRD-PARTY-NOTICES.txt"
    SetOutPath "$INSTDIR\.Contents\Resources"
    File "${STAGE}\${PRODUCT}\.Contents\Resources\pdftopng.exe"
    File "${STAGE}\${PRODUCT}\.Contents\Resources\pdftopng-LICENSE.txt"
    SetOutPath "$INSTDIR"

    WriteUninstaller "$INSTDIR\Uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Cantaplex.exe"

    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "The Cantaplex Authors"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Cantaplex.exe,0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
    SetRegView 64
    !insertmacro InstalledMode $INSTDIR $InstallMode
    ${If} $InstallMode == "AllUsers"
        UserInfo::GetAccountType
        Pop $1
        ${If} $1 != "Admin"
            !insertmacro ElevateOrExit "$INSTDIR\Uninstall.exe" ""
        ${EndIf}
    ${EndIf}
    !insertmacro UseInstallMode $InstallMode
FunctionEnd

; Sets $R8 to "in use" when FILE is there and cannot be opened for writing: Windows holds a
; running program's file so that it can neither be written nor deleted.
!macro CheckNotInUse FILE
    ${If} ${FileExists} "${FILE}"
        ClearErrors
        FileOpen $0 "${FILE}" a
        ${If} ${Errors}
            StrCpy $R8 "in use"
        ${Else}
            FileClose $0
        ${EndIf}
    ${EndIf}
!macroend

; Removes only what the installer put there, so nothing of the user's is lost even
; when Cantaplex was installed into a folder that held other files; and nothing at all
; while the program or its converter runs, which would leave a folder without an entry.
Section "Uninstall"
    StrCpy $R8 ""
    !insertmacro CheckNotInUse "$INSTDIR\Cantaplex.exe"
    !insertmacro CheckNotInUse "$INSTDIR\.Contents\Resources\pdftopng.exe"
    ${If} $R8 == "in use"
        MessageBox MB_OK|MB_ICONSTOP "Cantaplex is running. Close it, then uninstall again." /SD IDOK
        DetailPrint "Cantaplex is running: nothing was removed."
        SetErrorLevel ${EXIT_PROGRAM_IN_USE}
        Abort
    ${EndIf}

    Delete "$INSTDIR\.Contents\Resources\pdftopng.exe"
    Delete "$INSTDIR\.Contents\Resources\pdftopng-LICENSE.txt"
    RMDir "$INSTDIR\.Contents\Resources"
    RMDir "$INSTDIR\.Contents"
    Delete "$INSTDIR\Cantaplex.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
