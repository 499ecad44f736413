#!/usr/bin/env python3
"""qelt.exe as a Unix user starts it with wine: standard input a Unix pipe,
or a terminal, which wine turns into a console of its own. Also what the
executable asks of Windows: every function it imports is one Windows 7 has.

    from_unix.py pipe QELT.EXE
    from_unix.py terminal QELT.EXE
    from_unix.py imports QELT.EXE OBJDUMP
"""
import os
import pty
import select
import subprocess
import sys
import time

# What qelt.exe may import: functions that every Windows from 7 on has. The
# 32-bit start code also asks for LoadLibraryA, FreeLibrary and msvcrt's
# __p__ accessors and _iob, which every 32-bit Windows has. A new import
# fails this check until it is known to be there on Windows 7.
WINDOWS_7_IMPORTS = {
    "kernel32.dll": {
        "CloseHandle", "CreateEventA", "CreateFileA", "CreateThread", "DeleteCriticalSection",
        "EnterCriticalSection", "ExitProcess", "FreeLibrary", "LoadLibraryA", "FillConsoleOutputAttribute", "FillConsoleOutputCharacterA",
        "GetCommandLineA", "GetConsoleMode", "GetConsoleScreenBufferInfo", "GetFileInformationByHandle", "GetFileType",
        "GetLastError",
        "GetModuleHandleA", "GetNumberOfConsoleInputEvents", "GetProcAddress", "GetStartupInfoA",
        "GetStdHandle", "GetSystemTimeAsFileTime", "InitializeCriticalSection", "InterlockedCompareExchange",
        "InterlockedExchange", "LeaveCriticalSection", "PeekNamedPipe", "QueryPerformanceCounter",
        "QueryPerformanceFrequency", "ReadConsoleInputA", "ReadFile", "SetConsoleCtrlHandler",
        "SetConsoleCursorPosition", "SetConsoleMode", "SetConsoleTextAttribute", "SetEvent",
        "SetUnhandledExceptionFilter", "Sleep", "TlsGetValue", "VirtualProtect", "VirtualQuery",
        "WaitForSingleObject", "WriteFile", "__C_specific_handler",
    },
    "msvcrt.dll": {
        "__getmainargs", "__initenv", "__iob_func", "__p__acmdln", "__p__commode", "__p__fmode",
        "__set_app_type", "__setusermatherr", "_acmdln", "_iob",
        "_amsg_exit", "_cexit", "_commode", "_fmode", "_initterm", "_onexit", "abort", "calloc", "exit",
        "fprintf", "free", "fwrite", "malloc", "memcpy", "memset", "signal", "strlen", "strncmp", "vfprintf",
    },
    "winmm.dll": {"timeBeginPeriod", "timeEndPeriod"},
}


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def wine(qelt, arguments):
    return ["wine", qelt] + arguments


def check_pipe(qelt):
    """A Unix pipe cannot be peeked under wine; its SPACE must still stop
    the run, in timed pacing and in counted."""
    for arguments in ([], ["0"]):
        run = subprocess.run(wine(qelt, arguments), input=b" ", stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, timeout=60)
        if run.returncode != 1:
            fail(f"SPACE through a pipe, arguments {arguments}: status {run.returncode}, not 1")
        print(f"pipe, arguments {arguments}: status 1")


def check_terminal(qelt):
    """On a terminal, wine's console reads the terminal only while a program
    waits on or reads the console's input. SPACE typed once the prompt
    stands must stop the run at the next check."""
    pid, master = pty.fork()
    if pid == 0:
        os.execvp("wine", wine(qelt, []))
    shown = b""
    typed_at = None
    deadline = time.monotonic() + 60
    status = None
    while time.monotonic() < deadline and status is None:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                shown += os.read(master, 4096)
            except OSError:
                pass
        if typed_at is None and b"Execute immediately." in shown:
            os.write(master, b" ")
            typed_at = time.monotonic()
        done, wait_status = os.waitpid(pid, os.WNOHANG)
        if done:
            status = os.waitstatus_to_exitcode(wait_status)
    if status is None:
        os.kill(pid, 9)
        fail("qelt.exe did not end")
    if typed_at is None:
        fail("the prompt never stood: " + repr(shown[-200:]))
    took = time.monotonic() - typed_at
    if status != 1 or b"BBS execution terminated." not in shown:
        fail(f"SPACE on the terminal: status {status} after {took:.1f} s, not 1")
    print(f"terminal: status 1, {took:.1f} s after SPACE")


def check_imports(qelt, objdump):
    listing = subprocess.run([objdump, "-p", qelt], capture_output=True, text=True, check=True).stdout
    imports, dll = [], None
    in_table = False
    for line in listing.splitlines():
        words = line.split()
        if line.strip().startswith("DLL Name:"):
            dll = words[-1].lower()
            in_table = False
        elif dll and words[:3] == ["vma:", "Hint/Ord", "Member-Name"]:
            in_table = True
        elif in_table and len(words) >= 3 and words[1].isdigit():
            imports.append((dll, words[2]))
        elif in_table and not words:
            in_table = False
    if not imports:
        fail("no imports found in: " + listing[:500])
    unknown = [f"{d}!{name}" for d, name in imports if name not in WINDOWS_7_IMPORTS.get(d, set())]
    if unknown:
        fail("imports not known to be on Windows 7: " + ", ".join(unknown))
    print(f"imports: {len(imports)}, every one on Windows 7")


def main():
    check, qelt = sys.argv[1], sys.argv[2]
    if check == "pipe":
        check_pipe(qelt)
    elif check == "terminal":
        check_terminal(qelt)
    elif check == "imports":
        check_imports(qelt, sys.argv[3])
    else:
        fail("no check " + check)


if __name__ == "__main__":
    main()
