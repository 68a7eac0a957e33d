; The installer of Dovek for 64-bit Windows (made by scripts/windows/package.sh).
; Installs into Program Files, adds a Start-menu entry and an "Open with
; Dovek" entry for .mdb files that leaves the program opening .mdb files by
; default (Access, where it is installed) as it was, and registers an
; uninstaller that removes all of it again. Silent with /S.
;
; Defined by the caller: VERSION, STAGE (the folder of the files),
; UNINSTALL_LIST (the Delete and RMDir lines of those files), ICON, OUTFILE.
Target amd64-unicode
!include LogicLib.nsh
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define PRODUCT "Dovek"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Dovek"
!define PROGID "Dovek.Base"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\Dovek"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Dovek"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Dovek.lnk" "$INSTDIR\dovek.exe" "" "$INSTDIR\dovek.exe" 0

  ; Whether .mdb and its list of other programs existed before, so that the
  ; uninstaller removes only what this installer made.
  ClearErrors
  EnumRegValue $0 HKLM "Software\Classes\.mdb" 0
  ${If} ${Errors}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "MadeMdbKey" 1
  ${EndIf}
  ClearErrors
  EnumRegValue $0 HKLM "Software\Classes\.mdb\OpenWithProgids" 0
  ${If} ${Errors}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "MadeOpenWithProgids" 1
  ${EndIf}

  ; "Open with Dovek": a program id of its own, named among the programs
  ; that open .mdb files; the default of .mdb is not touched.
  WriteRegStr HKLM "Software\Classes\${PROGID}" "" "Dovek day-book base"
  WriteRegStr HKLM "Software\Classes\${PROGID}\DefaultIcon" "" '"$INSTDIR\dovek.exe",0'
  WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open" "" "Open with Dovek"
  WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\dovek.exe" "%1"'
  WriteRegStr HKLM "Software\Classes\.mdb\OpenWithProgids" "${PROGID}" ""
  WriteRegStr HKLM "Software\Classes\Applications\dovek.exe\shell\open\command" "" '"$INSTDIR\dovek.exe" "%1"'
  WriteRegStr HKLM "Software\Classes\Applications\dovek.exe\SupportedTypes" ".mdb" ""

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Dovek"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Dovek developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\dovek.exe",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Dovek.lnk"
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey HKLM "Software\Classes\${PROGID}"
  DeleteRegKey HKLM "Software\Classes\Applications\dovek.exe"
  DeleteRegValue HKLM "Software\Classes\.mdb\OpenWithProgids" "${PROGID}"
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "MadeOpenWithProgids"
  ${If} $0 == 1
    DeleteRegKey /ifempty HKLM "Software\Classes\.mdb\OpenWithProgids"
  ${EndIf}
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "MadeMdbKey"
  ${If} $0 == 1
    DeleteRegKey /ifempty HKLM "Software\Classes\.mdb"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
