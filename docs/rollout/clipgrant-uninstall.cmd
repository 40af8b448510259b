@echo off
rem Uninstall command of a Configuration Manager or Intune app, run as
rem SYSTEM: takes out the grants that clipgrant added, then deletes
rem %ProgramFiles%\clipgrant, so that the detection script finds the app not
rem installed, on a machine with Java or without. Arguments go on to
rem clipgrant: give the same --codebase as to the install, and only that
rem grant goes; without arguments only the grant to code from everywhere
rem goes (--unrestricted), so that another site's package keeps its own.
rem The exit code is clipgrant's (0 done, 4 no Java Plug-in to
rem patch), or 1 when the folder could not be deleted. Each run appends its
rem lines to %SystemRoot%\Logs\clipgrant\clipgrant.log, which stays.
setlocal
set "folder=%ProgramFiles%\clipgrant"
if defined ProgramW6432 set "folder=%ProgramW6432%\clipgrant"
set "logs=%SystemRoot%\Logs\clipgrant"
set "log=%logs%\clipgrant.log"
rem clipgrant keeps its own lines in the log, rotated at 1 MiB; a report of
rem a run stopped early, on standard error, goes to a file of its own, which
rem cmd holds open while the program runs and so would keep from rotating.
set "errors=%logs%\clipgrant-errors.log"
set "source=HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\clipgrant"
if not exist "%logs%" mkdir "%logs%"
rem The copy in the app's package, which is there even when the installed
rem one is not.
if "%~1"=="" goto unrestricted
"%~dp0clipgrant.exe" --remove %* --log "%log%" > nul 2>> "%errors%"
goto removed
:unrestricted
"%~dp0clipgrant.exe" --remove --unrestricted --log "%log%" > nul 2>> "%errors%"
:removed
set code=%ERRORLEVEL%
rem With a grant left (exit code 3: its line in the log says why) the
rem machine is not as it was before the install: the executable stays, and
rem the agent reports the uninstall as failed.
if not %code%==0 if not %code%==4 exit /b %code%
if exist "%folder%" rd /s /q "%folder%" 2>> "%log%"
if exist "%folder%" goto cannot_delete
reg delete "%source%" /f > nul 2>> "%log%"
>> "%log%" echo clipgrant-uninstall.cmd on %COMPUTERNAME% at %DATE% %TIME%: deleted %folder%
exit /b %code%

:cannot_delete
>> "%log%" echo clipgrant-uninstall.cmd on %COMPUTERNAME% at %DATE% %TIME%: cannot delete %folder%
exit /b 1
