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
// All return what the system call does: -errno on failure.
#pragma once

#include <errno.h>
#include <poll.h>
#include <time.h>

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
