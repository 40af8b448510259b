@echo off
rem Computer startup script (Group Policy): runs as SYSTEM at every boot and
rem adds the grant where it is missing, also for a Java installed since the
rem last boot. Each run appends its lines to
rem %SystemRoot%\Logs\clipgrant\clipgrant.log.
rem
rem The computers need the right to read the share (Domain Computers), and
rem only administrators may write to it: what it holds runs as SYSTEM on
rem every computer. With "Always wait for the network at computer startup
rem and logon" on, the script does not run before the network is there.
setlocal
set "share=\\fileserver\deploy\clipgrant"
rem Where only administrators may write.
set "logs=%SystemRoot%\Logs\clipgrant"
set "log=%logs%\clipgrant.log"
rem clipgrant keeps its own lines in the log, rotated at 1 MiB; a report of
rem a run stopped early, on standard error, goes to a file of its own, which
rem cmd holds open while the program runs and so would keep from rotating.
set "errors=%logs%\clipgrant-errors.log"
if not exist "%logs%" mkdir "%logs%"
rem Without this line of its own, a share that cannot be reached would leave
rem only cmd's message in the log, and no line of clipgrant's.
if not exist "%share%\clipgrant.exe" goto not_found
"%share%\clipgrant.exe" --ensure --log "%log%" > nul 2>> "%errors%"
exit /b %ERRORLEVEL%

:not_found
>> "%log%" echo clipgrant-startup.cmd on %COMPUTERNAME% at %DATE% %TIME%: cannot find %share%\clipgrant.exe (no network, the share not reachable, or no right to read it)
exit /b 1
