; The Windows installer: puts the Cantaplex folder under Program Files, adds a
; Start-menu shortcut and an uninstaller listed in Apps / Add or Remove Programs.
; makensis gets VERSION, STAGE (the folder holding Cantaplex\) and OUTFILE with -D.
; `setup.exe /S` installs silently, `Uninstall.exe /S` removes silently.

; 64-bit stubs: the program is 64-bit, and a 64-bit Wine has no 32-bit support.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"

!define PRODUCT "Cantaplex"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ManifestDPIAware true
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "LegalCopyright" "The Cantaplex Authors"

!define MUI_ICON "${STAGE}\Cantaplex.ico"
!define MUI_UNICON "${STAGE}\Cantaplex.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Cantaplex.exe"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\${PRODUCT}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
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

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Cantaplex Authors"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Cantaplex.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes only what the installer put there, so nothing of the user's is lost even
; when Cantaplex was installed into a folder that held other files.
Section "Uninstall"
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
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
