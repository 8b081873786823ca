; The installer's decisions (packaging/windows/install_mode.nsh) on their own, for the tests.
; makensis gets OUTFILE and PACKAGING (the installer's folder).
;
; install_mode_cases.exe /Cases
;   reads cases.txt beside itself, one case a line:
;     /Account=<type> [/MachineEntry=<folder>] [/UserEntry=<folder>] [/Uninstaller=<folder>]
;     <installer options> [/Given=<folder>]
;   <type> stands for what UserInfo::GetAccountType would say, the entries' folders for the
;   InstallLocation of the existing HKLM and HKCU entries, /Uninstaller for the folder an
;   uninstaller runs from, /Given (last) for the folder given with /D=. It writes one line a
;   case to results.txt:
;     <mode>|<problem>|<folder>|<uninstaller's mode>|<its problem>|<finish page's command>
; install_mode_cases.exe <anything> [/D=<folder>]
;   writes the folder given with /D= (DirectoryOption) to given.txt.
Target amd64-unicode
RequestExecutionLevel user
SilentInstall silent
OutFile "${OUTFILE}"
!addincludedir "${PACKAGING}"
!include "install_mode.nsh"
!include "TextFunc.nsh"

Var Case
Var Account
Var MachineEntry
Var UserEntry
Var Mode
Var Problem
Var Folder
Var Given
Var UninstallerFolder
Var UninstallerMode
Var UninstallerProblem
Var Command

; VARIABLE gets the value of OPTION in the case, "" when it is not there.
!macro Option OPTION VARIABLE
    StrCpy ${VARIABLE} ""
    ${GetOptions} $Case "${OPTION}" ${VARIABLE}
!macroend

Section
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/Cases" $1
    ${If} ${Errors}
        !insertmacro DirectoryOption $Given
        FileOpen $1 "$EXEDIR\given.txt" w
        FileWriteUTF16LE $1 $Given
        FileClose $1
        Return
    ${EndIf}

    FileOpen $2 "$EXEDIR\cases.txt" r
    FileOpen $3 "$EXEDIR\results.txt" w
    ${Do}
        ClearErrors
        FileReadUTF16LE $2 $Case
        ${IfThen} ${Errors} ${|} ${ExitDo} ${|}
        ; Without its line end.
        ${TrimNewLines} $Case $Case
        !insertmacro Option "/Account=" $Account
        !insertmacro Option "/MachineEntry=" $MachineEntry
        !insertmacro Option "/UserEntry=" $UserEntry
        !insertmacro Option "/Uninstaller=" $UninstallerFolder
        !insertmacro Option "/Given=" $Given

        !insertmacro ChooseInstallMode $Case $Account $MachineEntry $UserEntry $Mode $Problem
        !insertmacro UseInstallMode $Mode
        !insertmacro ChooseInstallFolder $Mode $Given $MachineEntry $UserEntry $Folder
        !insertmacro UninstallerMode $UninstallerFolder $Account $MachineEntry $UserEntry $UninstallerMode $UninstallerProblem
        StrCpy $INSTDIR "C:\Program Files\${PRODUCT}"
        !insertmacro StartCommand $Account $Command
        FileWriteUTF16LE $3 "$Mode|$Problem|$Folder|$UninstallerMode|$UninstallerProblem|$Command$\r$\n"
    ${Loop}
    FileClose $2
    FileClose $3
SectionEnd
