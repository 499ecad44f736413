#include "signals.h"

#include "direct_calls.h"
#include "keyboard.h"
#include "posix_console.h"
#include "screen.h"
#include "signal_mask.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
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
// timers or cancellation that would use them. Every action is set by the
// system call itself, which keeps the C library's signal functions, a
// kilobyte and a half, out of the program. Elsewhere the C library's own
// calls do it, for its signals.
#if defined(QELT_KERNEL_SIGNALS)
// The kernel's first, below the C library's SIGRTMIN.
int first_realtime_signal()
{
    return 32;
}

struct kernel_action {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    kernel_signal_set mask;
};

#if defined(__x86_64__)
// Where a handler that returns goes back to: rt_sigreturn. ARM's kernels
// have their own, which they use when told of none.
constexpr unsigned long kernel_restorer_flag = 0x04000000;
extern "C" void qelt_signal_return();
asm(".text\n"
    "qelt_signal_return:\n"
    "\tmovl $15, %eax\n"
    "\tsyscall\n");
#endif

// The signal's action, SIGTTOU held while its handler runs; the one before
// into `before` when given. False when the kernel refused.
bool set_action(int signal_number, void (*handler)(int), unsigned long flags, kernel_action* before = nullptr)
{
    kernel_action action = {handler, flags, nullptr, only_signal(SIGTTOU)};
#if defined(__x86_64__)
    action.flags |= kernel_restorer_flag;
    action.restorer = qelt_signal_return;
#endif
    return system_call4(SYS_rt_sigaction, signal_number, reinterpret_cast<long>(&action),
                        reinterpret_cast<long>(before), sizeof action.mask)
        == 0;
}

void put_back_action(int signal_number, const kernel_action& before)
{
    system_call4(SYS_rt_sigaction, signal_number, reinterpret_cast<long>(&before), 0, sizeof before.mask);
}

// The signal is blocked while its own handler runs, so it stays pending
// until the unblock, which delivers it with its default action and ends the
// process there; kill() goes to the kernel as it is, where raise() refuses
// the C library's own signals.
[[noreturn]] void end_by_signal(int signal_number)
{
    put_terminal_back_from_signal();
    set_action(signal_number, SIG_DFL, 0);
    send_self(signal_number);
    unblock(signal_number);
    _exit(128 + signal_number);
}

// A signal that was ignored when we started stays ignored (nohup, a
// background job of a shell without job control). Returns whether it was
// ignored.
bool catch_unless_ignored(int signal_number, void (*handler)(int), unsigned long flags = 0)
{
    kernel_action before = {};
    if (!set_action(signal_number, handler, flags, &before) || before.handler != SIG_IGN)
        return false;
    put_back_action(signal_number, before);
    return true;
}

// We wait stopped out of the foreground only if SIGTTOU can stop us.
bool sigttou_can_stop(const sigset_t& blocked)
{
    kernel_action action = {};
    system_call4(SYS_rt_sigaction, SIGTTOU, 0, reinterpret_cast<long>(&action), sizeof action.mask);
    kernel_signal_set held = {};
    memcpy(&held, &blocked, sizeof held);
    kernel_signal_set sigttou = only_signal(SIGTTOU);
    return action.handler == SIG_DFL && !(held.words[0] & sigttou.words[0]);
}

#else
#if defined(SIGRTMIN)
int first_realtime_signal()
{
    return SIGRTMIN;
}
#endif

// SIGTTOU is held while a handler runs, so that putting the terminal back
// can never stop the process.
bool set_action(int signal_number, void (*handler)(int), unsigned long flags, struct sigaction* before = nullptr)
{
    struct sigaction action = {};
    if (flags & SA_SIGINFO)
        action.sa_sigaction = reinterpret_cast<void (*)(int, siginfo_t*, void*)>(reinterpret_cast<void (*)()>(handler));
    else
        action.sa_handler = handler;
    action.sa_flags = static_cast<int>(flags);
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTTOU);
    return sigaction(signal_number, &action, before) == 0;
}

[[noreturn]] void end_by_signal(int signal_number)
{
    put_terminal_back_from_signal();
    signal(signal_number, SIG_DFL);
    send_self(signal_number);
    unblock(signal_number);
    _exit(128 + signal_number);
}

bool catch_unless_ignored(int signal_number, void (*handler)(int), unsigned long flags = 0)
{
    struct sigaction before = {};
    if (!set_action(signal_number, handler, flags, &before) || before.sa_handler != SIG_IGN)
        return false;
    sigaction(signal_number, &before, nullptr);
    return true;
}

bool sigttou_can_stop(const sigset_t& blocked)
{
    struct sigaction action = {};
    sigaction(SIGTTOU, nullptr, &action);
    return action.sa_handler == SIG_DFL && !sigismember(&blocked, SIGTTOU);
}

#endif

// Ctrl+Z: the terminal is normal while stopped. Where no shell can
// continue the process the stop never happens, and the main flow takes
// the terminal back at its next step.
void on_stop_signal(int)
{
    int saved_errno = errno;
    note_stop();
    put_terminal_back_from_signal();
    set_action(SIGTSTP, SIG_DFL, 0);
    // Blocked inside its own handler, as above: the process stops at the
    // unblock and goes on from there when continued.
    send_self(SIGTSTP);
    unblock(SIGTSTP);
    set_action(SIGTSTP, on_stop_signal, 0);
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

// True when the signal was ignored, which it stays.
bool catch_to_end_unless_ignored(int signal_number)
{
    return catch_unless_ignored(signal_number, end_by_signal);
}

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
    // Set as any handler is, with the flag that makes the kernel pass it all
    // three arguments (through a pointer to no particular function type).
    void (*handler)(int) = reinterpret_cast<void (*)(int)>(reinterpret_cast<void (*)()>(on_signal_of_a_write));
    catch_unless_ignored(signal_number, handler, SA_SIGINFO | SA_RESTART);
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

}  // namespace

void hold_signals()
{
    block_signals(true, &the.caller_mask);
    the.may_wait_stopped = sigttou_can_stop(the.caller_mask);
}

void release_signals()
{
    set_signal_mask(the.caller_mask);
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
    set_action(parent_signal, on_parent_signal, SA_RESTART);
    // Without SA_RESTART: a write to the screen that a stop broke off must
    // come back to be looked at again, not go on from the background.
    set_action(SIGCONT, on_continue_signal, 0);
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
    set_process_option(PR_SET_PDEATHSIG, parent_signal);
    if (getppid() != the.parent)
        kill(getpid(), parent_signal);
#endif
}

