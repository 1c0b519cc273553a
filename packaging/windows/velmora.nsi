; The Windows installer of the Velmora client, built by the CMake target "installer" of the
; windows build tree:  makensis -DAPPDIR=<build>/app -DICON=<velmora.ico> -DOUTFILE=<setup.exe> velmora.nsi
;
; Installs into Program Files (per machine, as administrator); the Start-menu shortcut runs
; velmora-start.exe, which gives each user a working directory of their own,
; %LOCALAPPDATA%\Velmora, and starts the client there. /S installs and uninstalls silently.

Unicode true
; The client is a 64-bit program; so is its installer (it also runs where no 32-bit layer is).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define VERSION "1.0.20"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora"
!ifndef APPDIR
  !error "APPDIR (the build tree's app directory) must be given"
!endif
!ifndef OUTFILE
  !define OUTFILE "velmora-setup-${VERSION}.exe"
!endif

Name "Velmora"
Caption "Velmora ${VERSION} Setup"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Velmora"
!ifdef ICON
  Icon "${ICON}"
  UninstallIcon "${ICON}"
!endif
VIProductVersion "1.0.20.0"
VIAddVersionKey /LANG=1033 "ProductName" "Velmora"
VIAddVersionKey /LANG=1033 "FileDescription" "Velmora VPN client setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Velmora"
ShowInstDetails show
ShowUninstDetails show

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
  ; A running client holds its program and its files in the user's folder.
  FindWindow $0 "TForm1" ""
  StrCmp $0 0 +3
    MessageBox MB_OK|MB_ICONEXCLAMATION "Velmora is running. Close it, then uninstall again." /SD IDOK
    Abort
FunctionEnd

Section "Velmora"
  SetOutPath "$INSTDIR"
  File "${APPDIR}\velmora.exe"
  File "${APPDIR}\velmora-start.exe"
  SetOutPath "$INSTDIR\AppProfile"
  File "${APPDIR}\AppProfile\openvpn.exe"
  SetOutPath "$INSTDIR\AppProfile\driver"
  File "${APPDIR}\AppProfile\driver\tapinstall.exe"
  ; The service's certificate and keys go here (the client passes AppProfile\cert\... to OpenVPN).
  CreateDirectory "$INSTDIR\AppProfile\cert"
  !ifdef CERTDIR
    SetOutPath "$INSTDIR\AppProfile\cert"
    File /nonfatal "${CERTDIR}\*.*"
  !endif

  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut for every user; velmora-start.exe works out each user's own folder.
  SetOutPath "$INSTDIR"
  CreateShortCut "$SMPROGRAMS\Velmora.lnk" "$INSTDIR\velmora-start.exe" "" "$INSTDIR\velmora-start.exe" 0 \
    SW_SHOWNORMAL "" "Velmora VPN client"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Velmora"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Velmora"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velmora.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Velmora.lnk"
  Delete "$INSTDIR\velmora.exe"
  Delete "$INSTDIR\velmora-start.exe"
  RMDir /r "$INSTDIR\AppProfile"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The uninstalling user's working directory holds the password (account.dat, config.ini):
  ; it goes with the program.
  SetShellVarContext current
  RMDir /r "$LOCALAPPDATA\Velmora"
  SetShellVarContext all
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
