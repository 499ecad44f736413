// The two system calls qelt makes most often, made directly where we know
// the machine's calling convention, and through the C library elsewhere.
//
//   poll_now(ready)        one poll of one descriptor that never waits: the
//                          look at the keyboard, hundreds of thousands of
//                          times in a counted run. The C library's wrapper
//                          is a cancellation point, which costs more than
//                          the rest of a look in a program with no threads.
//   read_clock(clock, t)   clock_gettime by the system call, not the vDSO:
//                          a few times a second, and the vDSO's two pages
//                          would be the only reason to map them in.
//   system_call4(n, ...)   any other with up to four arguments, without the
//                          C library's variadic syscall(): the signal
//                          handlers' sixty system calls at the start.
//
// And, on Linux, a few whose C library wrappers are larger than all the
// rest of the call: musl's fstat goes through fstatat's conversions (700
// bytes), open and the sleeps are cancellation points, and epoll_wait and
// prctl wrap other wrappers:
//
//   file_status(fd, st)    fstat
//   open_file(path, flags) open, as openat from the working directory
//   sleep_until(clock, t)  clock_nanosleep to an absolute time
//   sleep_for(t)           nanosleep
//   set_process_option     prctl with one argument
//   new_watch()            epoll_create1(0)
//   watch_for(w, fd, ev)   epoll_ctl(w, EPOLL_CTL_ADD, fd, ev)
//   wait_on_watch(w, ev, ms)  epoll_wait for one event
//
// All return what the system call does: -errno on failure.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#if defined(__linux__)
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#if (defined(__x86_64__) && !defined(__ILP32__)) || defined(__aarch64__)

namespace direct {

#if defined(__x86_64__)
constexpr long poll_number = 7, clock_gettime_number = 228;

inline long call4(long number, long a, long b, long c, long d)
{
    long result;
    register long r10 asm("r10") = d;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
                 : "rcx", "r11", "memory");
    return result;
}
#else
// aarch64 has no poll, only ppoll, whose timeout is a time span.
constexpr long ppoll_number = 73, clock_gettime_number = 113;

inline long call5(long number, long a, long b, long c, long d, long e)
{
    register long x8 asm("x8") = number;
    register long x0 asm("x0") = a;
    register long x1 asm("x1") = b;
    register long x2 asm("x2") = c;
    register long x3 asm("x3") = d;
    register long x4 asm("x4") = e;
    asm volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3), "r"(x4) : "memory");
    return x0;
}
#endif

}  // namespace direct

inline int poll_now(struct pollfd& ready)
{
#if defined(__x86_64__)
    return static_cast<int>(direct::call4(direct::poll_number, reinterpret_cast<long>(&ready), 1, 0, 0));
#else
    // ppoll writes what is left of the time back: not into read-only memory,
    // which qemu's user mode refuses (EFAULT) where Linux would let it pass.
    struct timespec no_wait = {0, 0};
    return static_cast<int>(direct::call5(direct::ppoll_number, reinterpret_cast<long>(&ready), 1,
                                          reinterpret_cast<long>(&no_wait), 0, 0));
#endif
}

inline int read_clock(clockid_t clock, struct timespec& time)
{
#if defined(__x86_64__)
    return static_cast<int>(
        direct::call4(direct::clock_gettime_number, clock, reinterpret_cast<long>(&time), 0, 0));
#else
    return static_cast<int>(
        direct::call5(direct::clock_gettime_number, clock, reinterpret_cast<long>(&time), 0, 0, 0));
#endif
}

inline long system_call4(long number, long a, long b, long c, long d)
{
#if defined(__x86_64__)
    return direct::call4(number, a, b, c, d);
#else
    return direct::call5(number, a, b, c, d, 0);
#endif
}

#if defined(__linux__)
// Out of line: made once or twice a run, they should not take registers
// from the loops they are called beside.
#define QELT_COLD_CALL __attribute__((noinline, cold)) inline

QELT_COLD_CALL int file_status(int fd, struct stat& status)
{
    return static_cast<int>(system_call4(SYS_fstat, fd, reinterpret_cast<long>(&status), 0, 0));
}

QELT_COLD_CALL int open_file(const char* path, int flags)
{
    return static_cast<int>(system_call4(SYS_openat, AT_FDCWD, reinterpret_cast<long>(path), flags, 0));
}

QELT_COLD_CALL int sleep_until(clockid_t clock, const struct timespec& end)
{
    return static_cast<int>(system_call4(SYS_clock_nanosleep, clock, TIMER_ABSTIME, reinterpret_cast<long>(&end), 0));
}

QELT_COLD_CALL int sleep_for(const struct timespec& span)
{
    return static_cast<int>(system_call4(SYS_nanosleep, reinterpret_cast<long>(&span), 0, 0, 0));
}

QELT_COLD_CALL int set_process_option(int option, unsigned long value)
{
    return static_cast<int>(system_call4(SYS_prctl, option, static_cast<long>(value), 0, 0));
}

QELT_COLD_CALL int new_watch()
{
    return static_cast<int>(system_call4(SYS_epoll_create1, 0, 0, 0, 0));
}

QELT_COLD_CALL int watch_for(int watch, int fd, struct epoll_event& wanted)
{
    return static_cast<int>(system_call4(SYS_epoll_ctl, watch, EPOLL_CTL_ADD, fd, reinterpret_cast<long>(&wanted)));
}

// aarch64 has only epoll_pwait, here with no signal mask.
QELT_COLD_CALL int wait_on_watch(int watch, struct epoll_event& event, int ms)
{
#if defined(__x86_64__)
    return static_cast<int>(system_call4(SYS_epoll_wait, watch, reinterpret_cast<long>(&event), 1, ms));
#else
    return static_cast<int>(system_call4(SYS_epoll_pwait, watch, reinterpret_cast<long>(&event), 1, ms));
#endif
}
#define QELT_HAS_DIRECT_FILE_CALLS 1
#endif

#else

#include <unistd.h>

inline long system_call4(long number, long a, long b, long c, long d)
{
    long result = syscall(number, a, b, c, d);
    return result == -1 ? -errno : result;
}

inline int poll_now(struct pollfd& ready)
{
    int result = poll(&ready, 1, 0);
    return result < 0 ? -errno : result;
}

inline int read_clock(clockid_t clock, struct timespec& time)
{
    return clock_gettime(clock, &time) == 0 ? 0 : -errno;
}

#endif

#if !defined(QELT_HAS_DIRECT_FILE_CALLS)
#include <unistd.h>

inline int with_errno(int result)
{
    return result < 0 ? -errno : result;
}

inline int file_status(int fd, struct stat& status)
{
    return with_errno(fstat(fd, &status));
}

inline int open_file(const char* path, int flags)
{
    return with_errno(open(path, flags));
}

inline int sleep_until(clockid_t clock, const struct timespec& end)
{
    return -clock_nanosleep(clock, TIMER_ABSTIME, &end, nullptr);
}

inline int sleep_for(const struct timespec& span)
{
    return with_errno(nanosleep(&span, nullptr));
}

#if defined(__linux__)
inline int set_process_option(int option, unsigned long value)
{
    return with_errno(prctl(option, value, 0UL, 0UL, 0UL));
}

inline int new_watch()
{
    return with_errno(epoll_create1(0));
}

inline int watch_for(int watch, int fd, struct epoll_event& wanted)
{
    return with_errno(epoll_ctl(watch, EPOLL_CTL_ADD, fd, &wanted));
}

inline int wait_on_watch(int watch, struct epoll_event& event, int ms)
{
    return with_errno(epoll_wait(watch, &event, 1, ms));
}
#endif
#endif
