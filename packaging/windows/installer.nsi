; The Windows installer: puts the Cantaplex folder under Program Files for all users, or
; under %LOCALAPPDATA%\Programs for the user alone (packaging/windows/install_mode.nsh),
; with a Start-menu shortcut and an uninstaller listed in Apps / Add or Remove Programs.
; makensis gets VERSION, STAGE (the folder holding Cantaplex\) and OUTFILE with -D.
;
;   setup.exe [/S] [/CurrentUser | /AllUsers] [/D=folder]
;       /S installs silently. An existing install is upgraded in place, in its mode and its
;       folder; /CurrentUser or /AllUsers change its mode and /D= its folder, and the
;       earlier install is then removed, so that there is only ever one. Without an
;       existing install or an option, it installs for all users when run as administrator,
;       for the user alone otherwise. While Cantaplex runs from a folder it would change it
;       changes nothing: it asks to close it, or exits with 32 when silent. Run without the
;       administrator rights that it needs, it asks for them and exits with the code of the
;       run that has them, or exits with 740 when silent.
;   Uninstall.exe [/S]
;       removes what the installer put there; exits with 32 and removes nothing while
;       Cantaplex or its converter runs, and with 5, keeping its entry, when some of its
;       files could not be deleted. Its exit code is that of the removal only when it is run
;       as `Uninstall.exe /S _?=<folder>`, as the entry's QuietUninstallString does
;       (otherwise it goes on from a copy).

; 64-bit stubs: the program is 64-bit, and a 64-bit Wine has no 32-bit support.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!addincludedir "${__FILEDIR__}"
!include "install_mode.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; With an InstallDir, Browse adds its last part, "Cantaplex", to the folder the user picks,
; so the program gets a folder of its own; .onInit chooses the folder shown.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; A file that cannot be written stops the install (Retry or Cancel; Cancel when silent),
; never leaving the old file in place of the new with success.
AllowSkipFiles off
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
Var AccountType
; The InstallLocation of the existing installs, "" when there is none.
Var AllUsersLocation
Var UserLocation

!define MUI_ICON "${STAGE}\Cantaplex.ico"
!define MUI_UNICON "${STAGE}\Cantaplex.ico"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartInstalledProgram
!insertmacro MUI_PAGE_LICENSE "${STAGE}\${PRODUCT}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Starts PROGRAM with PARAMETERS through the "runas" verb, which makes Windows ask for
; administrator rights, waits for it and takes its exit code (the code of the refusal when
; Windows did not start it).
!macro RunElevated PROGRAM PARAMETERS
!ifdef SIMULATED_ACCOUNT
    System::Call 'kernel32::SetEnvironmentVariableW(w "CANTAPLEX_SIMULATED_ACCOUNT", w "Admin")'
!endif
    ; SHELLEXECUTEINFOW of 64-bit Windows (112 bytes, padding written out), with
    ; SEE_MASK_NOCLOSEPROCESS so that it gives the started process.
    System::Call '*(i 112, i 0x40, p $HWNDPARENT, w "runas", w "${PROGRAM}", w "${PARAMETERS}", p 0, i 1, i 0, p 0, p 0, p 0, p 0, i 0, i 0, p 0, p 0) p .R9'
    System::Call 'shell32::ShellExecuteExW(p R9) i .R8 ?e'
    Pop $R7
    ${If} $R8 != 0
        System::Call '*$R9(i, i, p, p, p, p, p, i, i, p, p, p, p, i, i, p, p .R6)'
        System::Call 'kernel32::WaitForSingleObject(p R6, i -1)'
        System::Call 'kernel32::GetExitCodeProcess(p R6, *i .R7)'
        System::Call 'kernel32::CloseHandle(p R6)'
    ${EndIf}
    System::Free $R9
    SetErrorLevel $R7
!macroend

; Runs PROGRAM again with administrator rights and ends this run with its exit code; a
; silent run cannot ask, so it exits with a code that says so.
!macro ElevateOrExit PROGRAM PARAMETERS
    ${If} ${Silent}
        SetErrorLevel ${EXIT_ELEVATION_REQUIRED}
    ${Else}
        !insertmacro RunElevated "${PROGRAM}" "${PARAMETERS}"
    ${EndIf}
    Quit
!macroend

; ForEachFileBesideUninstaller calls MACRO with the path of each file that the installer puts
; into FOLDER but Uninstall.exe; ForEachProgramFile with each one.
!macro ForEachFileBesideUninstaller MACRO FOLDER
    !insertmacro ${MACRO} "${FOLDER}\Cantaplex.exe"
    !insertmacro ${MACRO} "${FOLDER}\LICENSE.txt"
    !insertmacro ${MACRO} "${FOLDER}\THIRD-PARTY-NOTICES.txt"
    !insertmacro ${MACRO} "${FOLDER}\.Contents\Resources\pdftopng.exe"
    !insertmacro ${MACRO} "${FOLDER}\.Contents\Resources\pdftopng-LICENSE.txt"
!macroend
!macro ForEachProgramFile MACRO FOLDER
    !insertmacro ForEachFileBesideUninstaller ${MACRO} "${FOLDER}"
    !insertmacro ${MACRO} "${FOLDER}\Uninstall.exe"
!macroend

!macro DeleteFile FILE
    Delete "${FILE}"
!macroend

; Removes the files the installer put into FOLDER and the folders it made, when empty: only
; those, so that nothing of the user's is lost even when Cantaplex was installed into a
; folder that held other files.
!macro RemoveProgramFiles FOLDER
    !insertmacro ForEachProgramFile DeleteFile "${FOLDER}"
    RMDir "${FOLDER}\.Contents\Resources"
    RMDir "${FOLDER}\.Contents"
    RMDir "${FOLDER}"
!macroend

; Sets $R5 to "left" when FILE is still there.
!macro NoteLeftFile FILE
    ${If} ${FileExists} "${FILE}"
        StrCpy $R5 "left"
        DetailPrint "Could not remove ${FILE}"
    ${EndIf}
!macroend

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

; Sets $R8 to "in use" when Cantaplex or its converter runs from FOLDER ("" is no folder).
!macro CheckProgramNotRunning FOLDER
    ${If} "${FOLDER}" != ""
        !insertmacro CheckNotInUse "${FOLDER}\Cantaplex.exe"
        !insertmacro CheckNotInUse "${FOLDER}\.Contents\Resources\pdftopng.exe"
    ${EndIf}
!macroend

Function .onInit
    SetRegView 64
    ${GetParameters} $0
    !insertmacro AccountType $AccountType
    !insertmacro DirectoryOption $3
    ReadRegStr $AllUsersLocation HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $UserLocation HKCU "${UNINSTALL_KEY}" "InstallLocation"
    !insertmacro ChooseInstallMode $0 $AccountType $AllUsersLocation $UserLocation $InstallMode $2
    ${If} $2 == "both options"
        MessageBox MB_OK|MB_ICONSTOP "Give either /CurrentUser or /AllUsers, not both." /SD IDOK
        SetErrorLevel 87 ; ERROR_INVALID_PARAMETER
        Quit
    ${ElseIf} $2 == "elevation"
        ; NSIS has taken /D= off the parameters: the run with the rights gets it back.
        ${If} $3 != ""
            StrCpy $0 "$0 /D=$3"
        ${EndIf}
        !insertmacro ElevateOrExit "$EXEPATH" "$0"
    ${EndIf}
    !insertmacro UseInstallMode $InstallMode
    !insertmacro ChooseInstallFolder $InstallMode $3 $AllUsersLocation $UserLocation $INSTDIR
FunctionEnd

Function StartInstalledProgram
    !insertmacro StartCommand $AccountType $0
    Exec $0
FunctionEnd

; Removes the install in FOLDER that this one replaces (none when FOLDER is "" or this one's):
; its files, unless this one goes into the same folder, and, when it was made in the other
; mode, its entry and shortcut (this one's overwrite those of its own mode).
!macro RemoveReplacedInstall FOLDER FOLDER_MODE ROOT
    ${If} "${FOLDER}" != ""
        !insertmacro SameFolder "${FOLDER}" $INSTDIR $1
        ${If} $1 == 0
            DetailPrint "Removing the earlier install in ${FOLDER}"
            !insertmacro RemoveProgramFiles "${FOLDER}"
        ${EndIf}
        ${If} $InstallMode != "${FOLDER_MODE}"
            !insertmacro UseInstallMode "${FOLDER_MODE}"
            Delete "$SMPROGRAMS\${PRODUCT}.lnk"
            DeleteRegKey ${ROOT} "${UNINSTALL_KEY}"
            !insertmacro UseInstallMode $InstallMode
        ${EndIf}
    ${EndIf}
!macroend

Section "Cantaplex" SectionProgram
    ; A folder that holds another program's uninstaller (typed in, or given with /D=) gets
    ; a Cantaplex folder of its own, so that neither this install nor its uninstaller
    ; touches that program's files.
    !insertmacro SameFolder $INSTDIR $AllUsersLocation $1
    !insertmacro SameFolder $INSTDIR $UserLocation $2
    ${If} ${FileExists} "$INSTDIR\Uninstall.exe"
    ${AndIfNot} ${FileExists} "$INSTDIR\${PRODUCT}.exe"
    ${AndIf} $1 == 0
    ${AndIf} $2 == 0
        StrCpy $INSTDIR "$INSTDIR\${PRODUCT}"
    ${EndIf}

    ; Nothing changes while the program runs from a folder that would change: Windows
    ; keeps its files, and the install would be half done.
    ${Do}
        StrCpy $R8 ""
        !insertmacro CheckProgramNotRunning $INSTDIR
        !insertmacro CheckProgramNotRunning $AllUsersLocation
        !insertmacro CheckProgramNotRunning $UserLocation
        ${If} $R8 != "in use"
            ${ExitDo}
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Cantaplex is running. Close it, then click Retry." /SD IDCANCEL IDRETRY retry
        DetailPrint "Cantaplex is running: nothing was changed."
        SetErrorLevel ${EXIT_PROGRAM_IN_USE}
        Abort
        retry:
    ${Loop}

    !insertmacro RemoveReplacedInstall $AllUsersLocation "AllUsers" HKLM
    !insertmacro RemoveReplacedInstall $UserLocation "CurrentUser" HKCU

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
    ; Run in place (_?=), so that its exit code reaches whoever runs it.
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S _?=$INSTDIR'
    SectionGetSize ${SectionProgram} $0
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The last step of an uninstall run in place: Windows keeps a running program's file, so the
; uninstaller, once it has removed everything else, starts a copy of itself from the
; temporary folder with this option, which removes Uninstall.exe and the folder as soon as
; the uninstaller has ended (trying for up to 10 s). The copy is left in the temporary folder.
!define FINISH_REMOVAL_OPTION "/FinishRemoval"

Function un.onInit
    SetRegView 64
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "${FINISH_REMOVAL_OPTION}" $1
    ${IfNot} ${Errors}
        ${For} $1 1 100
            Delete "$INSTDIR\Uninstall.exe"
            ${IfNot} ${FileExists} "$INSTDIR\Uninstall.exe"
                ${Break}
            ${EndIf}
            Sleep 100
        ${Next}
        RMDir "$INSTDIR"
        Quit
    ${EndIf}
    !insertmacro AccountType $AccountType
    ReadRegStr $AllUsersLocation HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $UserLocation HKCU "${UNINSTALL_KEY}" "InstallLocation"
    !insertmacro UninstallerMode $INSTDIR $AccountType $AllUsersLocation $UserLocation $InstallMode $2
    ${If} $2 == "elevation"
        !insertmacro ElevateOrExit "$EXEPATH" "_?=$INSTDIR"
    ${EndIf}
    !insertmacro UseInstallMode $InstallMode
FunctionEnd

; Removes what the installer put there, and nothing at all while the program or its
; converter runs, which would leave a folder without an entry. The entry and the shortcut
; go only with the files, and only when the entry is this folder's (install_mode.nsh).
Section "Uninstall"
    StrCpy $R8 ""
    !insertmacro CheckProgramNotRunning $INSTDIR
    ${If} $R8 == "in use"
        MessageBox MB_OK|MB_ICONSTOP "Cantaplex is running. Close it, then uninstall again." /SD IDOK
        DetailPrint "Cantaplex is running: nothing was removed."
        SetErrorLevel ${EXIT_PROGRAM_IN_USE}
        Abort
    ${EndIf}

    ; The uninstaller goes last, so that it is there to run again when something is left.
    !insertmacro ForEachFileBesideUninstaller DeleteFile $INSTDIR
    RMDir "$INSTDIR\.Contents\Resources"
    RMDir "$INSTDIR\.Contents"
    StrCpy $R5 ""
    !insertmacro ForEachFileBesideUninstaller NoteLeftFile $INSTDIR
    ; Run in place (_?=, as the quiet uninstall does), this is the folder's Uninstall.exe,
    ; which cannot go while it runs: see FINISH_REMOVAL_OPTION.
    !insertmacro SameFolder $EXEDIR $INSTDIR $R4
    ${If} $R5 != "left"
    ${AndIf} $R4 != 1
        Delete "$INSTDIR\Uninstall.exe"
        RMDir "$INSTDIR"
        !insertmacro NoteLeftFile "$INSTDIR\Uninstall.exe"
    ${EndIf}
    ${If} $R5 == "left"
        MessageBox MB_OK|MB_ICONSTOP "Some of Cantaplex's files could not be removed from $INSTDIR. Close what uses them, then uninstall again." /SD IDOK
        SetErrorLevel ${EXIT_FILES_LEFT}
        Abort
    ${EndIf}

    ${If} $InstallMode != ""
        Delete "$SMPROGRAMS\${PRODUCT}.lnk"
        DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ${EndIf}

    ${If} $R4 == 1
        InitPluginsDir
        CopyFiles /SILENT "$EXEPATH" "$PLUGINSDIR\Uninstall.exe"
        Exec '"$PLUGINSDIR\Uninstall.exe" /S ${FINISH_REMOVAL_OPTION} _?=$INSTDIR'
    ${EndIf}
SectionEnd
