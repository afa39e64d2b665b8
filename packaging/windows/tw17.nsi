; The Windows installer of the TW17 tool, made by scripts/release with Debian's makensis:
;   makensis -DVERSION=1.0.0-12-g1a2b3c4 -DVERSION_NUMBERS=1.0.0.12 -DFILES=<folder>
;            -DICON=packaging/icons/tw17.ico -DOUTFILE=<setup.exe> packaging/windows/tw17.nsi
; FILES holds what is installed: tw17.exe, tw17ctl.exe (64-bit), README-zh.txt, LICENSE.txt,
; guide-zh.html and images\. A 64-bit installer (amd64-unicode stub): it installs the 64-bit
; programs; a 32-bit Windows takes the x86 zip instead.
;
; Per user (the default, no administrator needed; %LOCALAPPDATA%\Programs\tw17) or for all users
; (Program Files). /S installs silently, /AllUsers or /CurrentUser choose the mode, /D=<folder>
; the folder. The stored choices (HKCU\Software\tw17\Config) are never written here, so they
; survive an upgrade; the uninstaller removes them only when its box for them is ticked.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!ifndef VERSION | VERSION_NUMBERS | FILES | ICON | OUTFILE
  !error "VERSION, VERSION_NUMBERS, FILES, ICON and OUTFILE must be defined (scripts/release)"
!endif

!define PRODUCT "TW17 调试软件"
!define PUBLISHER "Quarnex"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tw17"
!define SETTINGS_KEY "Software\tw17"
!define MENU_FOLDER "TW17 调试软件"

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION} 安装"
UninstallCaption "${PRODUCT} ${VERSION} 卸载"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "tw17"
; An upgrade goes where the last installation went, in its mode.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${FILES}\LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\tw17.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\guide-zh.html"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "打开使用说明"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"

VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "Copyright © 2026 Quarnex. MIT 许可证"

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${FILES}\tw17.exe"
  File "${FILES}\tw17ctl.exe"
  File "${FILES}\README-zh.txt"
  File "${FILES}\LICENSE.txt"
  File "${FILES}\guide-zh.html"
  SetOutPath "$INSTDIR\images"
  File "${FILES}\images\*.png"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${MENU_FOLDER}"
  CreateShortcut "$SMPROGRAMS\${MENU_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\tw17.exe"
  CreateShortcut "$SMPROGRAMS\${MENU_FOLDER}\使用说明.lnk" "$INSTDIR\guide-zh.html"

  ; "Programs and Features": name, version, publisher, size, and how to remove it.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tw17.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "桌面快捷方式" SecDesktop
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\tw17.exe"
SectionEnd

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

; Only what the installer put there is removed: the folder itself only when nothing else is
; left in it (it may be one the user chose).
Section "un.${PRODUCT}" SecUnProgram
  SectionIn RO
  ; Shortcuts and the entry go first and the folder last, so that once the folder is gone the
  ; whole uninstall is done (scripts wait for the folder; the uninstaller runs from a copy).
  Delete "$SMPROGRAMS\${MENU_FOLDER}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${MENU_FOLDER}\使用说明.lnk"
  RMDir "$SMPROGRAMS\${MENU_FOLDER}"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  Delete "$INSTDIR\tw17.exe"
  Delete "$INSTDIR\tw17ctl.exe"
  Delete "$INSTDIR\README-zh.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\guide-zh.html"
  Delete "$INSTDIR\images\*.png"
  RMDir "$INSTDIR\images"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd

; Not ticked by default, and so never in a silent uninstall: the last port and baud rate stay.
Section /o "un.删除保存的设置(上次的串口和波特率)" SecUnSettings
  DeleteRegKey HKCU "${SETTINGS_KEY}\Config"
  DeleteRegKey /ifempty HKCU "${SETTINGS_KEY}"
SectionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd
