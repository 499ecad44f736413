@echo off
rem A start-up batch file: gives the operator eleven seconds to stop the board.
rem Set QELT to the path of qelt.exe if it is not on PATH, with quotes or
rem without. The one optional argument, digits only, is qelt's count;
rem anything else is refused.
setlocal
if not defined QELT set QELT=qelt.exe
set "QELT=%QELT:"=%"
set "COUNT=%~1"
if not "%~2"=="" goto usage
if "%COUNT%"=="" goto run
for /f "delims=0123456789" %%c in ("%COUNT%") do goto usage
:run
"%QELT%" %COUNT%
set STATUS=%ERRORLEVEL%
rem Only 0 means go: Ctrl+C gives a negative status, which IF ERRORLEVEL 1 misses.
if %STATUS% EQU 0 goto start
if %STATUS% EQU 1 goto stopped
rem cmd's own status for a program it could not find or run.
if %STATUS% EQU 9009 goto missing
echo qelt ended with status %STATUS%: the board is not started. 1>&2
exit /b %STATUS%
:start
echo Starting the board.
rem call C:\BBS\START.BAT
exit /b 0
:stopped
echo Start-up stopped by the operator. 1>&2
exit /b 1
:missing
echo qelt could not be run (%QELT%): the board is not started. 1>&2
exit /b %STATUS%
:usage
echo usage: %~nx0 [count]   (count: digits only; none: eleven seconds) 1>&2
exit /b 2
