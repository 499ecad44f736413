@echo off
rem A start-up batch file: gives the operator eleven seconds to stop the board.
rem Set QELT to the path of qelt.exe if it is not on PATH. The one optional
rem argument, digits only, is qelt's count; anything else is refused.
setlocal
if "%QELT%"=="" set QELT=qelt.exe
set "COUNT=%~1"
if not "%~2"=="" goto usage
if "%COUNT%"=="" goto run
for /f "delims=0123456789" %%c in ("%COUNT%") do goto usage
:run
"%QELT%" %COUNT%
rem Only 0 means go: Ctrl+C gives a negative status, which IF ERRORLEVEL 1 misses.
if %ERRORLEVEL% NEQ 0 goto stopped
echo Starting the board.
rem call C:\BBS\START.BAT
exit /b 0
:stopped
echo Start-up stopped by the operator (status %ERRORLEVEL%).
exit /b 1
:usage
echo usage: %~nx0 [count]   (count: digits only; none: eleven seconds) 1>&2
exit /b 2
