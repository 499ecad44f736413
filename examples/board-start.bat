@echo off
rem A start-up batch file: gives the operator eleven seconds to stop the board.
rem
rem BOARD: the program or batch file that starts the board, by its full
rem path; it runs with no argument when qelt says go. Set it on the line
rem below (or in the environment) before you use this file: until it is
rem set, the file says so and starts nothing, with status 3.
setlocal
if not defined BOARD set BOARD=
rem
rem Set QELT to the path of qelt.exe if it is not on PATH, with quotes or
rem without. The one optional argument, digits only, is qelt's count;
rem anything else is refused.
if not defined QELT set QELT=qelt.exe
set "QELT=%QELT:"=%"
set "COUNT=%~1"
if not "%~2"=="" goto usage
if "%COUNT%"=="" goto configured
for /f "delims=0123456789" %%c in ("%COUNT%") do goto usage
:configured
if not defined BOARD goto unset
set "BOARD=%BOARD:"=%"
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
rem Without CALL, in place of this file: a batch file takes over, and a
rem program's status is passed on.
"%BOARD%"
exit /b %ERRORLEVEL%
:unset
echo %~nx0: BOARD, the board's start command, is not set (see the top of this file): nothing is started. 1>&2
exit /b 3
:stopped
echo Start-up stopped by the operator. 1>&2
exit /b 1
:missing
echo qelt could not be run (%QELT%): the board is not started. 1>&2
exit /b %STATUS%
:usage
echo usage: %~nx0 [count]   (count: digits only; none: eleven seconds) 1>&2
exit /b 2
