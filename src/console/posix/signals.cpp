#include "signals.h"

#include "direct_calls.h"
#include "keyboard.h"
#include "posix_console.h"
#include "screen.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

namespace {

// Outside the foreground the shell owns the terminal and has put back its
// own mode, so nothing is changed there.
void put_terminal_back_from_signal()
{
    leave_keyboard();
    reset_colours_from_signal();
}

void unblock(int signal_number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// SIGTTOU is held while a handler runs, so that putting the terminal back
// can never stop the process. Returns the action before.
struct sigaction set_handler(int signal_number, void (*handler)(int), int flags)
{
    struct sigaction action = {}, before = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTTOU);
    sigaction(signal_number, &action, &before);
    return before;
}

// A signal that was ignored when we started stays ignored (nohup, a
// background job of a shell without job control).
// Returns whether it was ignored.
bool catch_unless_ignored(int signal_number, void (*handler)(int))
{
    struct sigaction before = set_handler(signal_number, handler, 0);
    if (before.sa_handler != SIG_IGN)
        return false;
    sigaction(signal_number, &before, nullptr);
    return true;
}

// Ctrl+Z: the terminal is normal while stopped. Where no shell can
// continue the process the stop never happens, and the main flow takes
// the terminal back at its next step.
void on_stop_signal(int)
{
    int saved_errno = errno;
    note_stop();
    put_terminal_back_from_signal();
    signal(SIGTSTP, SIG_DFL);
    // Blocked inside its own handler, as above: the process stops at the
    // unblock and goes on from there when continued.
    raise(SIGTSTP);
    unblock(SIGTSTP);
    set_handler(SIGTSTP, on_stop_signal, 0);
    the.away = 1;
    errno = saved_errno;
}

// However the process was stopped (Ctrl+Z, SIGSTOP, SIGTTOU), someone else
// may have drawn on the screen meanwhile.
void on_continue_signal(int)
{
    int saved_errno = errno;
    the.away = 1;
    park_screen();
    errno = saved_errno;
}

// The screen is drawn again for its new size at the next step.
void on_resize_signal(int)
{
    the.resized = 1;
}

// Every signal whose default action ends the process, SIGPIPE and SIGXFSZ
// aside: a closed pipe or a full file on standard output must not decide
// the exit status (below).
const int ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGSYS,
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGEMT)
    SIGEMT,
#endif
#if defined(SIGLOST)
    SIGLOST,
#endif
};

// A signal that ends qelt, and whose handler therefore never returns, is
// caught and re-sent through the kernel itself where we know how: the C
// library keeps the lowest real-time signals for itself (glibc 32 and 33,
// musl 32 to 34) and lets no program catch, block or raise them, yet anyone
// may send them, and by default they end the process. qelt has no threads,
// timers or cancellation that would use them. A handler that never returns
// needs no code to return through, though x86-64 and ARM want to be told
// of some. Elsewhere the C library's own calls do it, for its signals.
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__) || defined(__arm__))
// The kernel's first, below the C library's SIGRTMIN.
int first_realtime_signal()
{
    return 32;
}

constexpr unsigned long kernel_restorer_flag = 0x04000000;

// The kernel's set of the 64 signals: one word on a 64-bit machine, two on
// 32-bit ARM (so no padding comes in front of it, as a 64-bit integer's
// alignment would put there).
struct kernel_signal_set {
    static constexpr int word_bits = 8 * sizeof(unsigned long);
    unsigned long words[64 / word_bits];
};

kernel_signal_set only_signal(int signal_number)
{
    kernel_signal_set set = {};
    set.words[(signal_number - 1) / set.word_bits] = 1UL << ((signal_number - 1) % set.word_bits);
    return set;
}

kernel_signal_set all_signals_but(int signal_number)
{
    kernel_signal_set set = only_signal(signal_number);
    for (unsigned long& word : set.words)
        word = ~word;
    return set;
}

struct kernel_action {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    kernel_signal_set mask;
};

bool set_kernel_action(int signal_number, void (*handler)(int), kernel_action* before)
{
    kernel_action action = {handler, kernel_restorer_flag, reinterpret_cast<void (*)()>(handler),
                            only_signal(SIGTTOU)};
    return system_call4(SYS_rt_sigaction, signal_number, reinterpret_cast<long>(&action),
                        reinterpret_cast<long>(before), sizeof action.mask)
        == 0;
}

// The signal is blocked while its own handler runs, so it stays pending
// until the unblock, which delivers it with its default action and ends the
// process there; kill() goes to the kernel as it is, where raise() refuses
// the C library's own signals.
[[noreturn]] void end_by_signal(int signal_number)
{
    put_terminal_back_from_signal();
    set_kernel_action(signal_number, SIG_DFL, nullptr);
    kill(getpid(), signal_number);
    kernel_signal_set unblocked = only_signal(signal_number);
    system_call4(SYS_rt_sigprocmask, SIG_UNBLOCK, reinterpret_cast<long>(&unblocked), 0, sizeof unblocked);
    _exit(128 + signal_number);
}

// True when the signal was ignored, which it stays.
bool catch_to_end_unless_ignored(int signal_number)
{
    kernel_action before = {};
    if (!set_kernel_action(signal_number, end_by_signal, &before) || before.handler != SIG_IGN)
        return false;
    system_call4(SYS_rt_sigaction, signal_number, reinterpret_cast<long>(&before), 0, sizeof before.mask);
    return true;
}

// Every signal but SIGTTOU, the reserved ones too, in one request, with the
// caller's mask as the kernel has it.
void block_all_but_sigttou(sigset_t* before)
{
    kernel_signal_set all = all_signals_but(SIGTTOU);
    system_call4(SYS_rt_sigprocmask, SIG_BLOCK, reinterpret_cast<long>(&all), reinterpret_cast<long>(before),
                 sizeof all);
}
#else
#if defined(SIGRTMIN)
int first_realtime_signal()
{
    return SIGRTMIN;
}
#endif

[[noreturn]] void end_by_signal(int signal_number)
{
    put_terminal_back_from_signal();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
    unblock(signal_number);
    _exit(128 + signal_number);
}

void block_all_but_sigttou(sigset_t* before)
{
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGTTOU);
    sigprocmask(SIG_BLOCK, &all, before);
}

bool catch_to_end_unless_ignored(int signal_number)
{
    return catch_unless_ignored(signal_number, end_by_signal);
}
#endif

// The kernel sends the SIGPIPE of a write to a closed pipe, and the
// SIGXFSZ of a write past the file size limit, as from the writing process
// itself: those decide nothing, and the write fails instead. One that
// another process sent ends us as the other ending signals do.
void on_signal_of_a_write(int signal_number, siginfo_t* info, void*)
{
    if (info && info->si_code == SI_USER && info->si_pid == getpid())
        return;
    end_by_signal(signal_number);
}

void catch_signal_of_a_write(int signal_number)
{
    struct sigaction action = {}, before = {};
    action.sa_sigaction = on_signal_of_a_write;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTTOU);
    sigaction(signal_number, &action, &before);
    if (before.sa_handler == SIG_IGN)
        sigaction(signal_number, &before, nullptr);
}

// The parent death signal: no ending signal, so that a signal of that kind
// sent by anyone else, or the death of the parent's thread that started
// us while the parent lives on, changes nothing.
constexpr int parent_signal = SIGURG;

void on_parent_signal(int)
{
    if (getppid() != the.parent)
        end_left_behind();
}

// We wait stopped out of the foreground only if SIGTTOU can stop us.
bool sigttou_can_stop(const sigset_t& blocked)
{
    struct sigaction action = {};
    sigaction(SIGTTOU, nullptr, &action);
    return action.sa_handler == SIG_DFL && !sigismember(&blocked, SIGTTOU);
}

}  // namespace

void hold_signals()
{
    block_all_but_sigttou(&the.caller_mask);
    the.may_wait_stopped = sigttou_can_stop(the.caller_mask);
}

void release_signals()
{
    sigprocmask(SIG_SETMASK, &the.caller_mask, nullptr);
}

// The signals are held meanwhile, and one that came stays pending until its
// handler is in place or, if it was ignored, it is ignored again.
void install_signal_handlers()
{
    catch_signal_of_a_write(SIGPIPE);
    catch_signal_of_a_write(SIGXFSZ);
    for (int signal_number : ending_signals) {
        bool ignored = catch_to_end_unless_ignored(signal_number);
        if (signal_number == SIGHUP)
            the.hangup_ignored = ignored;
    }
#if defined(SIGRTMIN)
    for (int signal_number = first_realtime_signal(); signal_number <= SIGRTMAX; ++signal_number)
        catch_to_end_unless_ignored(signal_number);
#endif
    catch_unless_ignored(SIGTSTP, on_stop_signal);
    set_handler(parent_signal, on_parent_signal, SA_RESTART);
    // Without SA_RESTART: a write to the screen that a stop broke off must
    // come back to be looked at again, not go on from the background.
    set_handler(SIGCONT, on_continue_signal, 0);
    if (the.takes_colour)
        catch_unless_ignored(SIGWINCH, on_resize_signal);
    the.handlers_installed = true;
    release_signals();
}

void end_by_hang_up()
{
    end_by_signal(SIGHUP);
}

void end_left_behind()
{
    leave_keyboard_if_still_ours();
    the.mode_saved = 0;
    the.takes_colour = false;
    end_by_hang_up();
}

// The parent's pid is taken before the request, so that a parent that ends
// in between shows in getppid() after it. With the signals held, the
// signal waits for its handler.
void watch_parent()
{
#if defined(__linux__)
    the.parent = getppid();
    prctl(PR_SET_PDEATHSIG, parent_signal, 0UL, 0UL, 0UL);
    if (getppid() != the.parent)
        kill(getpid(), parent_signal);
#endif
}

