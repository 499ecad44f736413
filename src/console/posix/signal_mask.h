// The signal mask, and signals sent to ourselves: by the system calls
// themselves on Linux, where the kernel's set of signals is known, and
// through the C library elsewhere. All are safe in a signal handler.
#pragma once

#include "direct_calls.h"

#include <signal.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__) || defined(__arm__))
#define QELT_KERNEL_SIGNALS 1

// The kernel's set of the 64 signals: one word on a 64-bit machine, two on
// 32-bit ARM (so no padding comes in front of it, as a 64-bit integer's
// alignment would put there). A sigset_t starts with it.
struct kernel_signal_set {
    static constexpr int word_bits = 8 * sizeof(unsigned long);
    unsigned long words[64 / word_bits];
};

inline kernel_signal_set only_signal(int signal_number)
{
    kernel_signal_set set = {};
    set.words[(signal_number - 1) / set.word_bits] = 1UL << ((signal_number - 1) % set.word_bits);
    return set;
}

// Every signal, the C library's reserved ones too; SIGTTOU left out when
// asked.
inline kernel_signal_set all_signals(bool but_sigttou)
{
    kernel_signal_set set = only_signal(SIGTTOU);
    for (unsigned long& word : set.words)
        word = but_sigttou ? ~word : ~0UL;
    return set;
}

inline long change_mask(int how, const void* set, void* before)
{
    return system_call4(SYS_rt_sigprocmask, how, reinterpret_cast<long>(set), reinterpret_cast<long>(before),
                        sizeof(kernel_signal_set));
}

// Every signal held, SIGTTOU too unless `but_sigttou`, in one request; the
// mask before into `before`, as the kernel has it.
inline void block_signals(bool but_sigttou, sigset_t* before)
{
    kernel_signal_set set = all_signals(but_sigttou);
    change_mask(SIG_BLOCK, &set, before);
}

inline void set_signal_mask(const sigset_t& mask)
{
    change_mask(SIG_SETMASK, &mask, nullptr);
}

inline void unblock(int signal_number)
{
    kernel_signal_set set = only_signal(signal_number);
    change_mask(SIG_UNBLOCK, &set, nullptr);
}

// As raise() does in a program without threads; kill() also goes to the
// kernel as it is, where raise() refuses the C library's own signals.
inline void send_self(int signal_number)
{
    kill(getpid(), signal_number);
}

#else

inline void block_signals(bool but_sigttou, sigset_t* before)
{
    sigset_t all;
    sigfillset(&all);
    if (but_sigttou)
        sigdelset(&all, SIGTTOU);
    sigprocmask(SIG_BLOCK, &all, before);
}

inline void set_signal_mask(const sigset_t& mask)
{
    sigprocmask(SIG_SETMASK, &mask, nullptr);
}

inline void unblock(int signal_number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

inline void send_self(int signal_number)
{
    raise(signal_number);
}

#endif
