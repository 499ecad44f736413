// The least a program can do to show qelt's prompt and take a key: no C
// library; the terminal to non-canonical, unechoed input with ENTER as 13,
// one write of the prompt screen's bytes, blocking reads of keys until
// SPACE (status 1) or ENTER (status 0), as qelt decides, the terminal's mode
// back, exit with the status. The benchmark measures qelt's start-up and key
// response against it. Built with WITH_C_LIBRARY, the same work runs from
// main() in a program linked statically with the C library, as qelt is:
// the difference between the two is the C library's own start-up. Built
// also with WITH_HANDLERS, it first catches every signal qelt catches, as
// qelt does (the terminal's mode put back, then the exit), and ignores
// SIGPIPE: what a prompt that can be trusted to leave the terminal as it
// found it costs at the least. Given an argument, the C library's builds
// count down as `qelt 0` does. Built also with WITH_HOLDS, it makes the
// system calls with which qelt holds the terminal: its own non-blocking
// descriptor of it, the looks at the session, its group and the signals
// held while it takes the terminal, the request to be told of its parent's
// end and the lock that keeps one countdown to a terminal, and before each
// number a look at the foreground and one at the terminal's mode. Built with BARE_POLL_LOOP, it
// is the bare loop of polls that counted pacing is measured against.
#if defined(WITH_HANDLERS)
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// The fourth argument goes in r10; the calls that take fewer leave it 0.
long system_call(long number, long a, long b, long c, long d = 0)
{
    long result;
    register long r10 asm("r10") = d;
    asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10) : "rcx", "r11", "memory");
    return result;
}

const char prompt[] =
    "\033[0;39;49m\033[2J\033[H\r\n\r\n\033[0;39;49;1mQELT \033[0;37;40mv1.02\033[0;90;40m - one last chance to say no"
    "\r\n\r\n\033[0;96;40m   [SPACE]  \033[0;37;40mStop execution.\r\n\033[0;96;40m   [ENTER]  \033[0;37;40m"
    "Execute immediately.\r\n\r\n\r\n\r\n";

// The kernel's terminal mode, as the TCGETS and TCSETS requests take it.
struct terminal_mode {
    unsigned input, output, control, local;
    unsigned char line, characters[19];
};

constexpr long read_call = 0, write_call = 1, ioctl_call = 16, exit_call = 60;
constexpr long get_mode = 0x5401, set_mode = 0x5402;
terminal_mode found;
#if !defined(BARE_POLL_LOOP)
long screen = 1;  // where the prompt is written
#endif

#if defined(WITH_HANDLERS)
void put_mode_back_and_end(int signal_number)
{
    system_call(ioctl_call, 0, set_mode, reinterpret_cast<long>(&found));
    _exit(128 + signal_number);
}

// Caught unless it was ignored, which it stays.
void catch_unless_ignored(int signal_number)
{
    struct sigaction action = {}, before = {};
    action.sa_handler = put_mode_back_and_end;
    sigaction(signal_number, &action, &before);
    if (before.sa_handler == SIG_IGN)
        sigaction(signal_number, &before, nullptr);
}

// The signals qelt catches: all but those that only stop, continue or are
// ignored by default; SIGTSTP, SIGCONT and SIGWINCH too. The three the C
// library keeps for itself (32 to 34) are set through the kernel as qelt
// sets them.
void catch_signals()
{
    signal(SIGPIPE, SIG_IGN);
    for (int signal_number = 1; signal_number <= 64; ++signal_number) {
        if (signal_number == SIGKILL || signal_number == SIGSTOP || signal_number == SIGTTIN
            || signal_number == SIGTTOU || signal_number == SIGCHLD || signal_number == SIGURG
            || signal_number == SIGPIPE)
            continue;
        if (signal_number >= 32 && signal_number < 35) {
            struct {
                void (*handler)(int);
                unsigned long flags;
                void (*restorer)();
                unsigned long mask;
            } action = {put_mode_back_and_end, 0x04000000, nullptr, 0}, before = {};
            action.restorer = reinterpret_cast<void (*)()>(put_mode_back_and_end);
            if (syscall(SYS_rt_sigaction, signal_number, &action, &before, 8) == 0 && before.handler == SIG_IGN)
                syscall(SYS_rt_sigaction, signal_number, &before, nullptr, 8);
            continue;
        }
        catch_unless_ignored(signal_number);
    }
}
#endif

#if defined(WITH_HOLDS)
constexpr long open_call = 2, sigprocmask_call = 14, sigaction_call = 13, getpgid_call = 121;
constexpr long getppid_call = 110, prctl_call = 157, fcntl_call = 72;
constexpr long get_size = 0x5413, get_session = 0x5429, get_foreground = 0x540f, bytes_waiting = 0x541b;

// A look at the foreground and one at the terminal's mode.
void hold()
{
    int group = 0;
    terminal_mode now;
    system_call(ioctl_call, 0, get_foreground, reinterpret_cast<long>(&group));
    system_call(ioctl_call, 0, get_mode, reinterpret_cast<long>(&now));
}

// What qelt asks before it takes the terminal, with the signals held until
// the handlers are in place.
void look_at_terminal_and_hold_signals()
{
    screen = system_call(open_call, reinterpret_cast<long>("/dev/tty"), 01 | 0400 | 04000, 0);
    unsigned short size[4];
    int session = 0, unused_group = 0;
    system_call(ioctl_call, screen, get_size, reinterpret_cast<long>(size));
    system_call(ioctl_call, 1, get_session, reinterpret_cast<long>(&session));
    system_call(ioctl_call, 0, get_session, reinterpret_cast<long>(&session));
    system_call(getpgid_call, 0, 0, 0);
    unsigned long all_but_sigttou = ~(1UL << (SIGTTOU - 1)), caller = 0;
    system_call(sigprocmask_call, SIG_BLOCK, reinterpret_cast<long>(&all_but_sigttou),
                 reinterpret_cast<long>(&caller), 8);
    unsigned long sigttou_action[4];
    system_call(sigaction_call, SIGTTOU, 0, reinterpret_cast<long>(sigttou_action), 8);
    // Told when the parent ends (PR_SET_PDEATHSIG, SIGURG), and the
    // terminal's lock (F_SETLK, a write lock on all of it).
    system_call(getppid_call, 0, 0, 0);
    system_call(prctl_call, 1, SIGURG, 0);
    system_call(getppid_call, 0, 0, 0);
    system_call(ioctl_call, 0, get_foreground, reinterpret_cast<long>(&unused_group));
    struct {
        short type, whence;
        long start, length;
        int pid;
    } lock = {1, 0, 0, 0, 0};
    system_call(fcntl_call, 0, 6, reinterpret_cast<long>(&lock));
}

void release_signals()
{
    unsigned long none = 0;
    system_call(sigprocmask_call, SIG_SETMASK, reinterpret_cast<long>(&none), 0, 8);
}
#endif

#if !defined(BARE_POLL_LOOP)
// With an argument, as `qelt 0` runs: eleven numbers, each after one look
// at the keyboard that does not wait, then the ending.
char count_down()
{
    constexpr long poll_call = 7;
    static const char* const numbers[] = {"\033[0;90;40m10 ", "9 ", "8 ", "7 ", "6 ", "5 ", "4 ", "3 ", "2 ", "1 ", "0 "};
    static const char ending[] = "\033[49m\r\n\r\n\033[0;36;40mExecuting BBS setup...\033[49m\r\n\r\n\033[0m";
    for (const char* number : numbers) {
        struct {
            int fd;
            short events, revents;
        } ready = {0, 1, 0};
        char key = 0;
        if (system_call(poll_call, reinterpret_cast<long>(&ready), 1, 0) > 0
            && system_call(read_call, 0, reinterpret_cast<long>(&key), 1) == 1 && (key == ' ' || key == '\r'))
            return key;
#if defined(WITH_HOLDS)
        hold();
#endif
        long length = 0;
        while (number[length])
            ++length;
        system_call(write_call, screen, reinterpret_cast<long>(number), length);
    }
    system_call(write_call, screen, reinterpret_cast<long>(ending), sizeof ending - 1);
    return '\r';
}

[[noreturn]] void show_prompt_and_take_a_key(bool counted = false)
{
    constexpr unsigned canonical = 2, echo = 8, cr_to_nl = 0400;
    terminal_mode keys;
#if defined(WITH_HOLDS)
    look_at_terminal_and_hold_signals();
#elif defined(WITH_HANDLERS)
    catch_signals();
#endif
    system_call(ioctl_call, 0, get_mode, reinterpret_cast<long>(&found));
    keys = found;
    keys.local &= ~(canonical | echo);
    keys.input &= ~cr_to_nl;
    system_call(ioctl_call, 0, set_mode, reinterpret_cast<long>(&keys));
#if defined(WITH_HOLDS)
    int waiting = 0;
    system_call(ioctl_call, 0, bytes_waiting, reinterpret_cast<long>(&waiting));
    catch_signals();
    signal(SIGURG, put_mode_back_and_end);
    release_signals();
#endif
    system_call(write_call, screen, reinterpret_cast<long>(prompt), sizeof prompt - 1);
    char key = counted ? count_down() : 0;
    while (key != ' ' && key != '\r')
        if (system_call(read_call, 0, reinterpret_cast<long>(&key), 1) <= 0)
            key = '\r';  // the input ended: as qelt, go on
    system_call(ioctl_call, 0, set_mode, reinterpret_cast<long>(&found));
    system_call(exit_call, key == ' ' ? 1 : 0, 0, 0);
    __builtin_unreachable();
}

#endif

#if defined(BARE_POLL_LOOP)
// The bare loop counted pacing is measured against: the terminal in the
// same mode, 11 * 65536 zero-timeout polls of it, and nothing else.
[[noreturn]] void poll_the_keyboard()
{
    constexpr long poll_call = 7;
    terminal_mode keys;
    system_call(ioctl_call, 0, get_mode, reinterpret_cast<long>(&found));
    keys = found;
    keys.local &= ~(2u | 8u);
    keys.characters[6] = 0;  // VMIN, VTIME: a read returns at once
    keys.characters[5] = 0;
    system_call(ioctl_call, 0, set_mode, reinterpret_cast<long>(&keys));
    for (long look = 0; look < 11 * 65536; ++look) {
        struct {
            int fd;
            short events, revents;
        } ready = {0, 1, 0};
        system_call(poll_call, reinterpret_cast<long>(&ready), 1, 0);
    }
    system_call(ioctl_call, 0, set_mode, reinterpret_cast<long>(&found));
    system_call(exit_call, 0, 0, 0);
    __builtin_unreachable();
}
#endif

}  // namespace

#if defined(BARE_POLL_LOOP)
extern "C" __attribute__((force_align_arg_pointer)) void _start()
{
    poll_the_keyboard();
}
#elif defined(WITH_C_LIBRARY)
int main(int argc, char**)
{
    show_prompt_and_take_a_key(argc > 1);
}
#else
// Entered by the kernel, not called: the stack is aligned as a call would
// leave it only after the realignment asked for here.
extern "C" __attribute__((force_align_arg_pointer)) void _start()
{
    show_prompt_and_take_a_key();
}
#endif
