#!/usr/bin/env python3
"""How often an interactive shell gets its own terminal mode back after the
script around a running qelt is killed with -9 in the foreground.

busybox ash, zsh and fish take the terminal's mode right after a killed
foreground job as their own; qelt puts the caller's mode back as soon as
the kernel tells it that its parent is gone, and this counts how often it
does so before the shell looks. Each run starts the shell in a
pseudo-terminal of its own, runs `sh -c 'QELT; true'` at its prompt, kills
the sh once qelt's legend is on the screen, and has the shell run
`stty -a` when its prompt is back: the mode it gives its commands.

    bench/killed_job_mode.py QELT [RUNS] [SHELL ...]

Prints, for each shell, how many of the runs left the shell its own mode
(ICRNL on), and how many left it qelt's. Asserts nothing.
"""
import os
import pty
import select
import signal
import sys
import tempfile
import time

SHELLS = {
    "ash": ["busybox", "ash"],
    "zsh": ["zsh", "-f"],
    "fish": ["fish", "--no-config", "-C", "function fish_prompt; echo -n 'PROMPT> '; end"],
}
PROMPT = b"PROMPT> "


def read_until(fd, wanted, seen, seconds):
    deadline = time.monotonic() + seconds
    while wanted not in seen:
        left = deadline - time.monotonic()
        if left <= 0:
            return seen, False
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return seen, False
        if not chunk:
            return seen, False
        seen += chunk
    return seen, True


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def one_run(shell, qelt, out_file):
    pid, master = pty.fork()
    if pid == 0:
        os.environ["PS1"] = PROMPT.decode()
        os.environ["TERM"] = "xterm"
        os.execvp(shell[0], shell)
    try:
        seen, ok = read_until(master, PROMPT, b"", 10)
        if not ok:
            return None
        os.write(master, f"sh -c '{qelt}; true'\r".encode())
        seen, ok = read_until(master, b"Execute immediately.", b"", 10)
        if not ok:
            return None
        wrapper = children(pid)
        if not wrapper:
            return None
        os.kill(wrapper[0], signal.SIGKILL)
        seen, ok = read_until(master, PROMPT, b"", 10)
        if not ok:
            return None
        os.write(master, f"stty -a > {out_file}\r".encode())
        read_until(master, PROMPT, b"", 10)
        with open(out_file) as f:
            words = f.read().split()
        return "icrnl" in words
    finally:
        for p in [pid] + children(pid):
            try:
                os.kill(p, signal.SIGKILL)
            except OSError:
                pass
        os.waitpid(pid, 0)
        os.close(master)


def main():
    qelt = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    names = sys.argv[3:] or list(SHELLS)
    with tempfile.TemporaryDirectory() as scratch:
        out_file = os.path.join(scratch, "mode")
        for name in names:
            own = lost = failed = 0
            for _ in range(runs):
                result = one_run(SHELLS[name], qelt, out_file)
                if result is None:
                    failed += 1
                elif result:
                    own += 1
                else:
                    lost += 1
            print(f"{name}: its own mode back in {own} of {own + lost} runs, qelt's kept in {lost}"
                  + (f" ({failed} runs did not complete)" if failed else ""))


if __name__ == "__main__":
    main()
