; The installer's choice of install mode (packaging/windows/install_mode.nsh) on its own,
; for the tests: run as `install_mode_cases.exe /Account=<type> <installer options>`, it
; takes <type> for what UserInfo::GetAccountType would say and writes
;   <mode>|<problem>|<the finish page's start command>
; to result.txt beside itself. makensis gets OUTFILE and PACKAGING (the installer's folder).
Target amd64-unicode
RequestExecutionLevel user
SilentInstall silent
OutFile "${OUTFILE}"
!addincludedir "${PACKAGING}"
!include "install_mode.nsh"

Var Mode
Var Problem

Section
    ${GetParameters} $0
    ${GetOptions} $0 "/Account=" $1
    !insertmacro ChooseInstallMode $0 $1 $Mode $Problem
    StrCpy $INSTDIR "C:\Program Files\${PRODUCT}"
    FileOpen $2 "$EXEDIR\result.txt" w
    FileWrite $2 '$Mode|$Problem|${START_AS_USER_COMMAND}'
    FileClose $2
SectionEnd
