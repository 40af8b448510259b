@echo off
rem Computer startup script (Group Policy): runs as SYSTEM at every boot and
rem adds the grant where it is missing, also for a Java installed since the
rem last boot. Each run appends its lines to the log.
set share=\\fileserver\deploy\clipgrant
set log=%ProgramData%\clipgrant
if not exist "%log%" mkdir "%log%"
"%share%\clipgrant.exe" --ensure >> "%log%\clipgrant.log" 2>&1
