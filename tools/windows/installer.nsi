; Quizmara's Windows installer. Built by ./package-windows:
;   makensis -INPUTCHARSET UTF8 -DVERSION=3.3.0 -DSOURCE=<deployed folder> -DOUTFILE=<setup.exe>
; The program goes to Program Files; the host's own folder (questions, pictures, scores) is
; %APPDATA%\Quizmara, which the program lays out at its first start and the uninstaller
; leaves alone: it holds the host's work, not ours.

Unicode true
; A 32-bit installer on 64-bit Windows is redirected away from the 64-bit Program Files and
; registry; the 64-bit stub installs where the 64-bit program belongs.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"

Name "Quizmara"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Quizmara"
InstallDirRegKey HKLM "Software\Quizmara" "InstallDir"
RequestExecutionLevel admin
!ifdef ICON
  !if /FileExists "${ICON}"
    !define MUI_ICON "${ICON}"
    !define MUI_UNICON "${ICON}"
  !endif
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quizmara"

!define MUI_ABORTWARNING
!define MUI_LANGDLL_ALLLANGUAGES
!define MUI_LANGDLL_WINDOWTITLE "Quizmara"
!define MUI_LANGDLL_INFO "请选择安装语言 / Please select a language."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\quizmara.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; Chinese first: the hosts this is made for run Chinese Windows.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString SecProgram ${LANG_SIMPCHINESE} "Quizmara 程序"
LangString SecProgram ${LANG_ENGLISH} "Quizmara program"
LangString SecDesktop ${LANG_SIMPCHINESE} "桌面快捷方式"
LangString SecDesktop ${LANG_ENGLISH} "Desktop shortcut"
LangString UninstallLink ${LANG_SIMPCHINESE} "卸载 Quizmara"
LangString UninstallLink ${LANG_ENGLISH} "Uninstall Quizmara"

Function .onInit
  SetRegView 64
  ; The language question only when someone is there to answer it.
  ${IfNot} ${Silent}
    !insertmacro MUI_LANGDLL_DISPLAY
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

Section "!$(SecProgram)" SecMain
  SectionIn RO
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Quizmara" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quizmara"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quizmara.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  CreateDirectory "$SMPROGRAMS\Quizmara"
  CreateShortcut "$SMPROGRAMS\Quizmara\Quizmara.lnk" "$INSTDIR\quizmara.exe"
  CreateShortcut "$SMPROGRAMS\Quizmara\$(UninstallLink).lnk" "$INSTDIR\uninstall.exe"
SectionEnd

Section "$(SecDesktop)" SecDesktopLink
  SetShellVarContext all
  CreateShortcut "$DESKTOP\Quizmara.lnk" "$INSTDIR\quizmara.exe"
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$DESKTOP\Quizmara.lnk"
  RMDir /r "$SMPROGRAMS\Quizmara"
  ; Exactly the files installed (listed at build time), then the folders once empty: the
  ; folder may have been chosen as one that holds other files too.
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Quizmara"
SectionEnd
