; The Windows installer, made by scripts/package-windows with makensis from
; the folder that goes into the zip. Defines it is given:
;   VERSION   1.0.0.1            ARCH     x86 or x64
;   FILES     the zip's folder     ICON     sonelle.ico
;   REMOVE    an include that removes each of the zip's files and folders by
;             name, the folders after what they hold
;   SIZE_KB   what the files take on disk    OUTFILE  the installer's path
;
; It installs for the current user, with no administrator rights, into
; %LOCALAPPDATA%\Programs\Sonelle and HKCU; run as administrator (or with
; /AllUsers), for all users into Program Files and HKLM. /CurrentUser asks for
; the first whatever the rights. /S is silent, /D=FOLDER names the folder.
; Explorer offers "Open with" Sonelle for video and sound files, and no file
; type's default changes: the program registers as an application that
; supports those types, and adds itself to each type's list of other programs.
;
; An install never leaves a mix of two versions: a running Sonelle (whose
; program and engine files Windows will not let anyone overwrite) is asked to
; be closed before any file is written, and a silent install then fails with
; ERROR_SHARING_VIOLATION, changing nothing. An earlier install in another
; folder (the Apps entry's InstallLocation) is removed by its own uninstaller
; once the new files are in place, so that one Apps entry and one copy remain.

Unicode true
!if ${ARCH} == x64
  Target amd64-unicode
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT Sonelle
!define PUBLISHER "The Sonelle developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Sonelle"
!define APP_KEY "Software\Classes\Applications\sonelle.exe"
!define PROGID Sonelle.Video
!define PROGID_KEY "Software\Classes\${PROGID}"
; The video and sound types of the file dialog's list.
!macro ForEachVideoType macro
  !insertmacro ${macro} .mp4
  !insertmacro ${macro} .m4v
  !insertmacro ${macro} .mov
  !insertmacro ${macro} .mkv
  !insertmacro ${macro} .webm
  !insertmacro ${macro} .avi
  !insertmacro ${macro} .wmv
  !insertmacro ${macro} .asf
  !insertmacro ${macro} .flv
  !insertmacro ${macro} .ts
  !insertmacro ${macro} .mts
  !insertmacro ${macro} .m2ts
  !insertmacro ${macro} .mpg
  !insertmacro ${macro} .mpeg
  !insertmacro ${macro} .vob
  !insertmacro ${macro} .ogv
  !insertmacro ${macro} .3gp
  !insertmacro ${macro} .flac
  !insertmacro ${macro} .m4a
  !insertmacro ${macro} .mp3
  !insertmacro ${macro} .ogg
  !insertmacro ${macro} .opus
  !insertmacro ${macro} .wma
!macroend

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"

VIProductVersion ${VERSION}
VIFileVersion ${VERSION}
VIAddVersionKey /LANG=1033 ProductName "${PRODUCT}"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
; The uninstaller is written from the installer and carries the same block.
VIAddVersionKey /LANG=1033 FileDescription "${PRODUCT} ${VERSION} (${ARCH}) setup and uninstall"
VIAddVersionKey /LANG=1033 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=1033 LegalCopyright "Copyright (C) 2026 ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start Sonelle"
!define MUI_FINISHPAGE_RUN_FUNCTION StartSonelle
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE English

Var AllUsers

; A file that cannot be written is never skipped: a silent install would
; otherwise end with exit 0 and a mix of old and new files.
AllowSkipFiles off

; "Admin" only for a process that holds the Administrators group: with UAC a
; member who did not choose "Run as administrator" runs without it.
!macro IsAdmin result
  UserInfo::GetAccountType
  Pop ${result}
!macroend

!macro UseMode
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
!macroend

Function .onInit
  ; /D=FOLDER, when given, has already set the folder.
  StrCpy $3 0
  ${If} $INSTDIR == "$LOCALAPPDATA\Programs\${PRODUCT}"
    StrCpy $3 1
  ${EndIf}
  !insertmacro IsAdmin $0
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 /CurrentUser $2
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
  ${ElseIf} $0 == Admin
    StrCpy $AllUsers 1
  ${Else}
    ClearErrors
    ${GetOptions} $1 /AllUsers $2
    ${IfNot} ${Errors}
      MessageBox MB_ICONSTOP "Installing Sonelle for all users needs administrator rights: start the installer with $\"Run as administrator$\"." /SD IDOK
      SetErrorLevel 740  ; ERROR_ELEVATION_REQUIRED
      Quit
    ${EndIf}
    StrCpy $AllUsers 0
  ${EndIf}
  !insertmacro UseMode
  ${If} $3 == 1
  ${AndIf} $AllUsers == 1
    !if ${ARCH} == x64
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    !else
      StrCpy $INSTDIR "$PROGRAMFILES\${PRODUCT}"
    !endif
  ${EndIf}
FunctionEnd

; An install for all users runs elevated, and so would a program it started:
; Explorer starts it instead, with the rights of the user's own desktop, so
; that files dragged from Explorer onto its window are not refused.
Function StartSonelle
  ${If} $AllUsers == 1
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\sonelle.exe"'
  ${Else}
    Exec '"$INSTDIR\sonelle.exe"'
  ${EndIf}
FunctionEnd

; Pushes 1 if the file is there and cannot be opened for writing (a running
; program's own files), else 0. Opening it changes neither its data nor its
; times.
Function FileHeld
  Exch $0
  Push $1
  StrCpy $1 0
  ${If} ${FileExists} $0
    ClearErrors
    FileOpen $0 $0 a
    ${If} ${Errors}
      StrCpy $1 1
    ${Else}
      FileClose $0
    ${EndIf}
  ${EndIf}
  StrCpy $0 $1
  Pop $1
  Exch $0
FunctionEnd

; Stops the install, before anything is written, while a Sonelle runs from
; the folder on the stack: the user may close it and retry.
Function RefuseIfRunning
  Exch $R0
  Push $R1
  Push $R2
  ${Do}
    StrCpy $R1 0
    ${ForEach} $R2 1 3 + 1
      ${If} $R2 == 1
        Push "$R0\sonelle.exe"
      ${ElseIf} $R2 == 2
        Push "$R0\libvlc.dll"
      ${Else}
        Push "$R0\libvlccore.dll"
      ${EndIf}
      Call FileHeld
      Pop $R1
      ${IfThen} $R1 == 1 ${|} ${Break} ${|}
    ${Next}
    ${If} $R1 == 0
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Sonelle is running from $R0, and its files cannot be replaced while it runs.$\r$\n$\r$\nClose Sonelle, then choose Retry." \
      /SD IDCANCEL IDRETRY +3
    SetErrorLevel 32  ; ERROR_SHARING_VIOLATION
    Quit
  ${Loop}
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; The folder of an earlier install of the same kind (this user's, or all
; users'), or "" where there is none or it is this install's folder.
Function EarlierFolder
  Push $0
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" InstallLocation
  ${If} $0 == $INSTDIR
  ${OrIfNot} ${FileExists} "$0\Uninstall.exe"
    StrCpy $0 ""
  ${EndIf}
  Exch $0
FunctionEnd

; Removes the earlier install by its own uninstaller, run in place (_?=) so
; that it is waited for; it leaves only itself, and a user's files.
Function RemoveEarlier
  Exch $R0
  Push $R1
  ClearErrors
  ExecWait '"$R0\Uninstall.exe" /S _?=$R0' $R1
  ${If} ${Errors}
  ${OrIf} $R1 != 0
    MessageBox MB_ICONEXCLAMATION \
      "Sonelle is now installed in $INSTDIR, but its earlier copy in $R0 could not be removed. Remove that folder by hand." /SD IDOK
  ${Else}
    Delete "$R0\Uninstall.exe"
    RMDir "$R0"
    ; Its uninstaller could not remove the folder of a user's own programs,
    ; which still held it then.
    ${If} $R0 == "$LOCALAPPDATA\Programs\${PRODUCT}"
      RMDir "$LOCALAPPDATA\Programs"
    ${EndIf}
  ${EndIf}
  Pop $R1
  Pop $R0
FunctionEnd

; The keys the installer makes are noted (as the names of the values of
; MADE_KEY), so that the uninstaller removes those, once empty, and no other.
!define MADE_KEY "${UNINSTALL_KEY}\Made"
!macro NoteIfNew key
  ClearErrors
  EnumRegKey $0 SHCTX "${key}" 0
  ${If} ${Errors}
    WriteRegStr SHCTX "${MADE_KEY}" "${key}" ""
  ${EndIf}
!macroend

; Sonelle among the programs of a type's "Open with", its default unchanged.
!macro AddOpenWith type
  !insertmacro NoteIfNew "Software\Classes\${type}"
  !insertmacro NoteIfNew "Software\Classes\${type}\OpenWithProgids"
  WriteRegStr SHCTX "${APP_KEY}\SupportedTypes" ${type} ""
  WriteRegStr SHCTX "Software\Classes\${type}\OpenWithProgids" ${PROGID} ""
!macroend

Section
  Push $INSTDIR
  Call RefuseIfRunning
  Call EarlierFolder
  Pop $R9
  ${If} $R9 != ""
    Push $R9
    Call RefuseIfRunning
  ${EndIf}

  SetOutPath $INSTDIR
  File /r "${FILES}\*"
  ; Before this install's own entries are written: the earlier uninstaller
  ; removes the Apps entry, the "Open with" keys and the Start menu entry.
  ${If} $R9 != ""
    Push $R9
    Call RemoveEarlier
  ${EndIf}
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\sonelle.exe" "" "$INSTDIR\sonelle.exe" 0

  ; SHCTX is HKCU or HKLM, as SetShellVarContext chose.
  ClearErrors
  EnumRegKey $0 SHCTX "Software\Microsoft\Windows\CurrentVersion\Uninstall" 0
  ${If} ${Errors}
    WriteRegStr SHCTX "${MADE_KEY}" "Software\Microsoft\Windows\CurrentVersion\Uninstall" ""
  ${EndIf}
  !insertmacro NoteIfNew "Software\Classes\Applications"
  WriteRegStr SHCTX "${APP_KEY}" FriendlyAppName "${PRODUCT}"
  WriteRegStr SHCTX "${APP_KEY}\DefaultIcon" "" "$\"$INSTDIR\sonelle.exe$\",0"
  WriteRegStr SHCTX "${APP_KEY}\shell\open\command" "" "$\"$INSTDIR\sonelle.exe$\" $\"%1$\""
  WriteRegStr SHCTX "${PROGID_KEY}" "" "Video"
  WriteRegStr SHCTX "${PROGID_KEY}" FriendlyTypeName "Video"
  WriteRegStr SHCTX "${PROGID_KEY}\DefaultIcon" "" "$\"$INSTDIR\sonelle.exe$\",0"
  WriteRegStr SHCTX "${PROGID_KEY}\shell\open\command" "" "$\"$INSTDIR\sonelle.exe$\" $\"%1$\""
  !insertmacro ForEachVideoType AddOpenWith

  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayName "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" Publisher "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayIcon "$\"$INSTDIR\sonelle.exe$\",0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" UninstallString "$\"$INSTDIR\Uninstall.exe$\""
  WriteRegStr SHCTX "${UNINSTALL_KEY}" QuietUninstallString "$\"$INSTDIR\Uninstall.exe$\" /S"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" EstimatedSize ${SIZE_KB}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoRepair 1
  ; Explorer reads the file types again.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'  ; SHCNE_ASSOCCHANGED
SectionEnd

; The uninstaller runs from a copy in the temporary folder, $INSTDIR being its
; own folder. It removes what the installer wrote, by name: a file or a
; folder of the user's in the program's folder is left, and so is that folder.
Function un.onInit
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" InstallLocation
  ${If} $0 == $INSTDIR
    StrCpy $AllUsers 1
    !insertmacro IsAdmin $1
    ${If} $1 != Admin
      ; Windows starts the uninstaller with the rights of the user who asked:
      ; an installation for all users is removed as administrator.
      ${GetParameters} $2
      ExecShell runas "$INSTDIR\Uninstall.exe" $2
      SetErrorLevel 740
      Quit
    ${EndIf}
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  !insertmacro UseMode
FunctionEnd

; Removes a key that holds neither values nor keys, as the installer may have
; made it; one that holds anything is not the installer's alone. (Asked of
; the registry itself: Wine's SHDeleteEmptyKey looks at the subkeys alone.)
!macro DeleteEmptyKey key
  Push "${key}"
  Call un.DeleteEmptyKey
!macroend
Function un.DeleteEmptyKey
  Exch $0  ; the key
  Push $1
  Push $2
  Push $3
  Push $4
  ${If} $AllUsers == 1
    StrCpy $1 0x80000002  ; HKEY_LOCAL_MACHINE
  ${Else}
    StrCpy $1 0x80000001  ; HKEY_CURRENT_USER
  ${EndIf}
  ; KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS
  System::Call 'advapi32::RegOpenKeyExW(p r1, w r0, i 0, i 0x9, *p .r2) i .r3'
  ${If} $3 == 0
    System::Call 'advapi32::RegQueryInfoKeyW(p r2, p 0, p 0, p 0, *i .r3, p 0, p 0, *i .r4, p 0, p 0, p 0, p 0) i .r1'
    System::Call 'advapi32::RegCloseKey(p r2)'
    ${If} $1 == 0
    ${AndIf} $3 == 0
    ${AndIf} $4 == 0
      DeleteRegKey SHCTX $0
    ${EndIf}
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

!macro RemoveOpenWith type
  DeleteRegValue SHCTX "Software\Classes\${type}\OpenWithProgids" ${PROGID}
!macroend

; The keys the installer made that are empty now; twice, so that a key goes
; once the one it held has gone.
Function un.DeleteMadeKeys
  StrCpy $5 0
  ${Do}
    EnumRegValue $6 SHCTX "${MADE_KEY}" $5
    ${If} $6 == ""
      ${Break}
    ${EndIf}
    !insertmacro DeleteEmptyKey $6
    IntOp $5 $5 + 1
  ${Loop}
FunctionEnd

Section Uninstall
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !insertmacro ForEachVideoType RemoveOpenWith
  DeleteRegKey SHCTX "${APP_KEY}"
  DeleteRegKey SHCTX "${PROGID_KEY}"
  Call un.DeleteMadeKeys
  Call un.DeleteMadeKeys
  StrCpy $1 0
  ClearErrors
  ReadRegStr $0 SHCTX "${MADE_KEY}" "Software\Microsoft\Windows\CurrentVersion\Uninstall"
  ${IfNot} ${Errors}
    StrCpy $1 1
  ${EndIf}
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${If} $1 == 1
    !insertmacro DeleteEmptyKey "Software\Microsoft\Windows\CurrentVersion\Uninstall"
  ${EndIf}
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  !include "${REMOVE}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir $INSTDIR
  ; The folder of a user's own programs, if this was the first and it is empty.
  ${If} $AllUsers == 0
  ${AndIf} $INSTDIR == "$LOCALAPPDATA\Programs\${PRODUCT}"
    RMDir "$LOCALAPPDATA\Programs"
  ${EndIf}
SectionEnd
