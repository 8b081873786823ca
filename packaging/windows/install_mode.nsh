; Who Cantaplex is installed for and where, shared by the installer, its uninstaller and the
; installer's tests (tests/windows/install_mode_cases.nsi). Every decision that depends on
; what Windows says about the account, or on the installs already there, is made here from
; plain values, so that the tests can give it any of them.
;
; CurrentUser: %LOCALAPPDATA%\Programs\Cantaplex, the user's Start menu, an entry under HKCU;
;              needs no administrator rights.
; AllUsers:    Program Files, the Start menu of all users, an entry under HKLM;
;              needs administrator rights.
; There is never more than one install: an install in the other mode, or in another folder,
; is removed by the installer that replaces it.

!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Cantaplex"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; What a setup run without administrator rights exits with when it was asked to install
; for all users silently (the Windows code ERROR_ELEVATION_REQUIRED).
!define EXIT_ELEVATION_REQUIRED 740
; What the installer and the uninstaller exit with, changing nothing, while Cantaplex or its
; converter runs from a folder they would change (ERROR_SHARING_VIOLATION).
!define EXIT_PROGRAM_IN_USE 32
; What the uninstaller exits with when some of its files could not be deleted; it then keeps
; the uninstall entry and the shortcut, so that it can be run again (ERROR_ACCESS_DENIED).
!define EXIT_FILES_LEFT 5

; RESULT gets what UserInfo::GetAccountType says: "Admin" only when this process runs with
; administrator rights (under UAC an administrator's process that was not elevated gets
; "User"). Installers built with SIMULATED_ACCOUNT, for the tests, take it from the variable
; CANTAPLEX_SIMULATED_ACCOUNT when that is set, and give "Admin" to the process they start
; elevated; Wine itself gives every process administrator rights.
!macro AccountType RESULT
    UserInfo::GetAccountType
    Pop ${RESULT}
!ifdef SIMULATED_ACCOUNT
    ReadEnvStr $R9 CANTAPLEX_SIMULATED_ACCOUNT
    ${If} $R9 != ""
        StrCpy ${RESULT} $R9
    ${EndIf}
!endif
!macroend

; RESULT gets the folder given with /D=, or "" when none was. NSIS takes " /D=folder" (always
; last) off the end of $CMDLINE before the script runs; the process's own command line still
; ends with it.
!macro DirectoryOption RESULT
    System::Call 'kernel32::GetCommandLineW() w .R9'
    StrLen $R8 $CMDLINE
    StrCpy $R7 $R9 4 $R8
    ; StrCmpS: NSIS itself knows only the upper-case /D=.
    ${If} $R7 S== " /D="
        IntOp $R8 $R8 + 4
        StrCpy ${RESULT} $R9 "" $R8
    ${Else}
        StrCpy ${RESULT} ""
    ${EndIf}
!macroend

; RESULT gets 1 when folders A and B are the same (Windows' names ignore case, and an
; entry may end with a backslash), 0 otherwise; "" is no folder and is nobody's.
!macro SameFolder A B RESULT
    StrCpy $R9 "${A}"
    StrCpy $R8 "${B}"
    ${DoWhile} $R9 != ""
        StrCpy $R7 $R9 "" -1
        ${IfThen} $R7 != "\" ${|} ${ExitDo} ${|}
        StrCpy $R9 $R9 -1
    ${Loop}
    ${DoWhile} $R8 != ""
        StrCpy $R7 $R8 "" -1
        ${IfThen} $R7 != "\" ${|} ${ExitDo} ${|}
        StrCpy $R8 $R8 -1
    ${Loop}
    ${If} $R9 != ""
    ${AndIf} $R9 == $R8
        StrCpy ${RESULT} 1
    ${Else}
        StrCpy ${RESULT} 0
    ${EndIf}
!macroend

; The installer's choice from its command line, the account it runs under (AccountType),
; and the installs already there: ALL_USERS_LOCATION and USER_LOCATION are the
; InstallLocation of the HKLM and the HKCU entry ("" when there is none).
; /CurrentUser or /AllUsers decide, and the install in the other mode is then removed.
; Without either, an existing install keeps its mode (all users when there are both; the
; other is removed); with none, all users when it runs as administrator, the user alone
; otherwise. MODE gets "CurrentUser" or "AllUsers"; PROBLEM gets "" when the installer can go
; on, "both options" when it was given both, and "elevation" when it needs administrator
; rights that it does not have: to install for all users, or to remove an install for all
; users.
!macro ChooseInstallMode PARAMETERS ACCOUNT_TYPE ALL_USERS_LOCATION USER_LOCATION MODE PROBLEM
    StrCpy ${PROBLEM} ""
    ClearErrors
    ${GetOptions} "${PARAMETERS}" "/AllUsers" $R9
    ${IfNot} ${Errors}
        StrCpy ${MODE} "AllUsers"
        ClearErrors
        ${GetOptions} "${PARAMETERS}" "/CurrentUser" $R9
        ${IfNot} ${Errors}
            StrCpy ${PROBLEM} "both options"
        ${EndIf}
    ${Else}
        ClearErrors
        ${GetOptions} "${PARAMETERS}" "/CurrentUser" $R9
        ${IfNot} ${Errors}
            StrCpy ${MODE} "CurrentUser"
        ${ElseIf} "${ALL_USERS_LOCATION}" != ""
            StrCpy ${MODE} "AllUsers"
        ${ElseIf} "${USER_LOCATION}" != ""
            StrCpy ${MODE} "CurrentUser"
        ${ElseIf} "${ACCOUNT_TYPE}" == "Admin"
            StrCpy ${MODE} "AllUsers"
        ${Else}
            StrCpy ${MODE} "CurrentUser"
        ${EndIf}
    ${EndIf}
    ${If} ${PROBLEM} == ""
    ${AndIf} "${ACCOUNT_TYPE}" != "Admin"
        ${If} ${MODE} == "AllUsers"
        ${OrIf} "${ALL_USERS_LOCATION}" != ""
            StrCpy ${PROBLEM} "elevation"
        ${EndIf}
    ${EndIf}
!macroend

; The folder to install into: the one given with /D= (DIRECTORY, "" when none was), else
; that of the existing install in MODE (upgraded in place), else MODE's usual folder.
; Call it after UseInstallMode, which makes $LOCALAPPDATA the user's.
!macro ChooseInstallFolder MODE DIRECTORY ALL_USERS_LOCATION USER_LOCATION FOLDER
    ${If} "${DIRECTORY}" != ""
        StrCpy ${FOLDER} "${DIRECTORY}"
    ${ElseIf} ${MODE} == "AllUsers"
    ${AndIf} "${ALL_USERS_LOCATION}" != ""
        StrCpy ${FOLDER} "${ALL_USERS_LOCATION}"
    ${ElseIf} ${MODE} == "CurrentUser"
    ${AndIf} "${USER_LOCATION}" != ""
        StrCpy ${FOLDER} "${USER_LOCATION}"
    ${ElseIf} ${MODE} == "AllUsers"
        StrCpy ${FOLDER} "$PROGRAMFILES64\${PRODUCT}"
    ${Else}
        StrCpy ${FOLDER} "$LOCALAPPDATA\Programs\${PRODUCT}"
    ${EndIf}
!macroend

; The uninstaller's mode: that of the entry whose InstallLocation is its own FOLDER (the
; user's first, which needs no rights), or "" when neither is: an uninstaller left in an
; older folder then removes its own files only, and no entry or shortcut of the current
; install. PROBLEM gets "elevation" when it removes an install for all users without
; administrator rights, "" otherwise.
!macro UninstallerMode FOLDER ACCOUNT_TYPE ALL_USERS_LOCATION USER_LOCATION MODE PROBLEM
    StrCpy ${MODE} ""
    StrCpy ${PROBLEM} ""
    !insertmacro SameFolder "${FOLDER}" "${USER_LOCATION}" $R6
    ${If} $R6 == 1
        StrCpy ${MODE} "CurrentUser"
    ${Else}
        !insertmacro SameFolder "${FOLDER}" "${ALL_USERS_LOCATION}" $R6
        ${If} $R6 == 1
            StrCpy ${MODE} "AllUsers"
            ${If} "${ACCOUNT_TYPE}" != "Admin"
                StrCpy ${PROBLEM} "elevation"
            ${EndIf}
        ${EndIf}
    ${EndIf}
!macroend

; Makes $SMPROGRAMS, $LOCALAPPDATA and SHCTX (HKCU or HKLM) those of MODE.
!macro UseInstallMode MODE
    ${If} ${MODE} == "AllUsers"
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
!macroend

; COMMAND gets what the finish page runs to start the installed program. Windows keeps
; Explorer's drag and drop from a program that runs with higher rights than Explorer, so an
; installer with administrator rights has Explorer start it, as the signed-in user; one
; without them starts it itself.
!macro StartCommand ACCOUNT_TYPE COMMAND
    ${If} "${ACCOUNT_TYPE}" == "Admin"
        StrCpy ${COMMAND} '"$WINDIR\explorer.exe" "$INSTDIR\${PRODUCT}.exe"'
    ${Else}
        StrCpy ${COMMAND} '"$INSTDIR\${PRODUCT}.exe"'
    ${EndIf}
!macroend
