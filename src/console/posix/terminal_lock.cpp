#include "terminal_lock.h"

#include "direct_calls.h"
#include "format.h"
#include "posix_console.h"
#include "screen.h"

#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace {

// fcntl's record locks, by the system call where the struct is the
// kernel's own (64-bit Linux), which keeps the C library's fcntl out.
long record_lock(int fd, int command, struct flock& lock)
{
#if defined(__linux__) && ((defined(__x86_64__) && !defined(__ILP32__)) || defined(__aarch64__))
    return system_call4(SYS_fcntl, fd, command, reinterpret_cast<long>(&lock), 0);
#else
    return fcntl(fd, command, &lock) == 0 ? 0 : -errno;
#endif
}

struct flock whole_terminal()
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return lock;
}

// A write lock needs a descriptor open for writing: standard input as the
// shell opened the terminal, nearly always, or else one of our own.
long lock_terminal(int command, struct flock& lock)
{
    long result = record_lock(the.lock_fd, command, lock);
    if (result == -EBADF && the.lock_fd == 0) {
        the.lock_fd = open("/proc/self/fd/0", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        result = the.lock_fd < 0 ? 0 : record_lock(the.lock_fd, command, lock);
    }
    return result;
}

// The process that holds the lock, or 0 when none does.
pid_t lock_holder()
{
    struct flock lock = whole_terminal();
    if (the.lock_fd < 0 || record_lock(the.lock_fd, F_GETLK, lock) != 0 || lock.l_type == F_UNLCK)
        return 0;
    return lock.l_pid;
}

// Stopped, as the kernel has it now; unknown without /proc: not stopped.
bool is_stopped(pid_t pid)
{
    char path[40], line[512] = {};
    format_text(path, sizeof path, "/proc/%i/stat", static_cast<int>(pid));
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t got = read(fd, line, sizeof line - 1);
    close(fd);
    const char* state = nullptr;
    for (ssize_t i = got - 1; i > 0 && !state; --i)
        if (line[i] == ')')
            state = line + i + 2;
    return state && (*state == 'T' || *state == 't');
}

void say(const char* text, size_t length)
{
    write_out(the.screen_fd, text, length);
}

}  // namespace

bool try_terminal_lock()
{
    if (!the.input_is_terminal || the.lock_fd < 0)
        return true;
    struct flock lock = whole_terminal();
    long result = lock_terminal(F_SETLK, lock);
    return result != -EAGAIN && result != -EACCES;
}

void wait_for_terminal_lock()
{
    pid_t told = 0;
    char text[160];
    while (!try_terminal_lock()) {
        pid_t holder = lock_holder();
        if (holder > 0 && is_stopped(holder)) {
            say(text, format_text(text, sizeof text,
                                  "\r\nqelt: process %i's countdown here is stopped; this one does not start.\r\n",
                                  static_cast<int>(holder)));
            _exit(1);
        }
        if (holder > 0 && holder != told) {
            // On the bottom row, the cursor put back after it, so that the
            // countdown on the screen goes on where it was.
            const char* waiting = "qelt: waiting for the countdown of process %i on this terminal to end.";
            char line[100];
            format_text(line, sizeof line, waiting, static_cast<int>(holder));
            if (the.rows > 0)
                say(text, format_text(text, sizeof text, "\0337\033[%i;1H\033[2K%s\0338", the.rows, line));
            else
                say(text, format_text(text, sizeof text, "%s\r\n", line));
            told = holder;
        }
        struct timespec moment = {0, 100 * 1000 * 1000};
        nanosleep(&moment, nullptr);
    }
}
