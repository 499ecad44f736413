#include "terminal_lock.h"

#include "direct_calls.h"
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
        the.lock_fd = open_file("/proc/self/fd/0", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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

// The number's decimal digits behind the text; the end of them.
char* put_number(char* at, long number)
{
    char digits[24];
    int count = 0;
    do
        digits[count++] = static_cast<char>('0' + number % 10);
    while ((number /= 10) > 0);
    while (count > 0)
        *at++ = digits[--count];
    return at;
}

char* put_text(char* at, const char* text)
{
    while (*text)
        *at++ = *text++;
    return at;
}

// Stopped, as the kernel has it now; unknown without /proc: not stopped.
bool is_stopped(pid_t pid)
{
    char path[40] = {}, line[512] = {};
    put_text(put_number(put_text(path, "/proc/"), pid), "/stat");
    int fd = open_file(path, O_RDONLY | O_CLOEXEC);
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

// One line that names the process: at the cursor, or on the bottom row
// with the cursor put back after it, so that a countdown on the screen
// goes on where it was.
void say(const char* before, pid_t holder, const char* after, bool on_bottom_row)
{
    char line[200];
    char* at = line;
    if (on_bottom_row)
        at = put_text(put_number(put_text(at, "\0337\033["), the.rows), ";1H\033[2K");
    at = put_text(put_text(put_number(put_text(at, before), holder), after), on_bottom_row ? "\0338" : "\r\n");
    write_out(the.screen_fd, line, static_cast<size_t>(at - line));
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
    while (!try_terminal_lock()) {
        pid_t holder = lock_holder();
        if (holder > 0 && is_stopped(holder)) {
            say("\r\nqelt: process ", holder, "'s countdown here is stopped; this one does not start.", false);
            _exit(1);
        }
        if (holder > 0 && holder != told) {
            say("qelt: waiting for the countdown of process ", holder, " on this terminal to end.", the.rows > 0);
            told = holder;
        }
        struct timespec moment = {0, 100 * 1000 * 1000};
        sleep_for(moment);
    }
}
