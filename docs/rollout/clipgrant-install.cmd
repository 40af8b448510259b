@echo off
rem Install command of a Configuration Manager or Intune app, run as SYSTEM:
rem puts the clipgrant.exe beside this script into %ProgramFiles%\clipgrant
rem and adds the grant where it is missing. Arguments go on to clipgrant:
rem   clipgrant-install.cmd --codebase https://apps.example.com/-
rem The exit code is clipgrant's (0 done, 4 no Java Plug-in to patch), or 1
rem when the executable could not be copied. Each run appends its lines to
rem %SystemRoot%\Logs\clipgrant\clipgrant.log.
setlocal
rem Program Files, where only administrators may write: from a folder that a
rem standard user could make first, and own, the detection script and the
rem next install would run as SYSTEM whatever program that user put there.
rem The 64-bit Program Files also when the agent runs this script as a 32-bit
rem process, where %ProgramFiles% is Program Files (x86), so that the
rem uninstall and the detection script look in the same folder.
set "folder=%ProgramFiles%\clipgrant"
if defined ProgramW6432 set "folder=%ProgramW6432%\clipgrant"
rem The log goes where only administrators may write too, and where the
rem uninstall, which deletes the folder above, leaves it.
set "logs=%SystemRoot%\Logs\clipgrant"
set "log=%logs%\clipgrant.log"
rem clipgrant keeps its own lines in the log, rotated at 1 MiB; a report of
rem a run stopped early, on standard error, goes to a file of its own, which
rem cmd holds open while the program runs and so would keep from rotating.
set "errors=%logs%\clipgrant-errors.log"
set "source=HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\clipgrant"
if not exist "%logs%" mkdir "%logs%"
if not exist "%folder%" mkdir "%folder%" 2>> "%log%"
copy /y "%~dp0clipgrant.exe" "%folder%\clipgrant.exe" > nul 2>> "%log%"
if errorlevel 1 goto cannot_copy
rem The event source, so that Event Viewer finds the texts of clipgrant's
rem events in the installed copy; the events go out without it too.
reg add "%source%" /v EventMessageFile /t REG_EXPAND_SZ /d "%folder%\clipgrant.exe" /f > nul 2>> "%log%"
reg add "%source%" /v TypesSupported /t REG_DWORD /d 7 /f > nul 2>> "%log%"
"%folder%\clipgrant.exe" --ensure %* --log "%log%" > nul 2>> "%errors%"
exit /b %ERRORLEVEL%

:cannot_copy
>> "%log%" echo clipgrant-install.cmd on %COMPUTERNAME% at %DATE% %TIME%: cannot copy %~dp0clipgrant.exe to %folder%
rd "%folder%" 2> nul
exit /b 1
