@echo off
rem A start-up batch file: gives the operator eleven seconds to stop the board.
rem Set QELT to the path of qelt.exe if it is not on PATH; arguments go to qelt.
if "%QELT%"=="" set QELT=qelt.exe
"%QELT%" %*
rem Only 0 means go: Ctrl+C gives a negative status, which IF ERRORLEVEL 1 misses.
if %ERRORLEVEL% NEQ 0 goto stopped
echo Starting the board.
rem call C:\BBS\START.BAT
goto end
:stopped
echo Start-up stopped by the operator (status %ERRORLEVEL%).
exit /b 1
:end
