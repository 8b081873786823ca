; Who Cantaplex is installed for, shared by the installer, its uninstaller and the
; installer's tests (tests/windows/install_mode_cases.nsi).
;
; CurrentUser: %LOCALAPPDATA%\Programs\Cantaplex, the user's Start menu, an entry under HKCU;
;              needs no administrator rights.
; AllUsers:    Program Files, the Start menu of all users, an entry under HKLM;
;              needs administrator rights.

!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Cantaplex"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; What a setup run without administrator rights exits with when it was asked to install
; for all users silently (the Windows code ERROR_ELEVATION_REQUIRED).
!define EXIT_ELEVATION_REQUIRED 740
; What the uninstaller exits with when a program file is in use (ERROR_SHARING_VIOLATION).
!define EXIT_PROGRAM_IN_USE 32

; The installer's choice from its command line and the account it runs under
; (UserInfo::GetAccountType: "Admin" only when it runs with administrator rights).
; /CurrentUser or /AllUsers decide; without either, all users when it runs as administrator,
; the user alone otherwise. MODE gets "CurrentUser" or "AllUsers"; PROBLEM gets "" when the
; installer can go on, "both options" when it was given both, and "elevation" when it
; installs for all users without administrator rights.
!macro ChooseInstallMode PARAMETERS ACCOUNT_TYPE MODE PROBLEM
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
        ${ElseIf} "${ACCOUNT_TYPE}" == "Admin"
            StrCpy ${MODE} "AllUsers"
        ${Else}
            StrCpy ${MODE} "CurrentUser"
        ${EndIf}
    ${EndIf}
    ${If} ${PROBLEM} == ""
    ${AndIf} ${MODE} == "AllUsers"
    ${AndIf} "${ACCOUNT_TYPE}" != "Admin"
        StrCpy ${PROBLEM} "elevation"
    ${EndIf}
!macroend

; The uninstaller's mode: the one whose uninstall entry names FOLDER as the install location
; (so each uninstaller removes its own entries), all users when no user entry does.
!macro InstalledMode FOLDER MODE
    ReadRegStr $R9 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R9 != ""
    ${AndIf} $R9 == "${FOLDER}"
        StrCpy ${MODE} "CurrentUser"
    ${Else}
        StrCpy ${MODE} "AllUsers"
    ${EndIf}
!macroend

; Makes $SMPROGRAMS and SHCTX (HKCU or HKLM) those of MODE.
!macro UseInstallMode MODE
    ${If} ${MODE} == "AllUsers"
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
!macroend

; The command that starts the installed program from the finish page. The installer may
; run as administrator, and Windows keeps Explorer's drag and drop from a program that
; runs with higher rights than Explorer: Explorer starts it, as the signed-in user.
!define START_AS_USER_COMMAND '"$WINDIR\explorer.exe" "$INSTDIR\${PRODUCT}.exe"'
