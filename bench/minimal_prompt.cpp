// The least a program can do to show qelt's prompt and take a key: no C
// library; the terminal to non-canonical, unechoed input with ENTER as 13,
// one write of the prompt screen's bytes, blocking reads of keys until
// SPACE (status 1) or ENTER (status 0), as qelt decides, the terminal's mode
// back, exit with the status. The benchmark measures qelt's start-up and key
// response against it. Built with WITH_C_LIBRARY, the same work runs from
// main() in a program linked statically with the C library, as qelt is:
// the difference between the two is the C library's own start-up.
namespace {

long system_call(long number, long a, long b, long c)
{
    long result;
    asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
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

[[noreturn]] void show_prompt_and_take_a_key()
{
    constexpr long read_call = 0, write_call = 1, ioctl_call = 16, exit_call = 60;
    constexpr long get_mode = 0x5401, set_mode = 0x5402;
    constexpr unsigned canonical = 2, echo = 8, cr_to_nl = 0400;
    terminal_mode found, keys;
    system_call(ioctl_call, 0, get_mode, reinterpret_cast<long>(&found));
    keys = found;
    keys.local &= ~(canonical | echo);
    keys.input &= ~cr_to_nl;
    system_call(ioctl_call, 0, set_mode, reinterpret_cast<long>(&keys));
    system_call(write_call, 1, reinterpret_cast<long>(prompt), sizeof prompt - 1);
    char key = 0;
    while (key != ' ' && key != '\r')
        if (system_call(read_call, 0, reinterpret_cast<long>(&key), 1) <= 0)
            key = '\r';  // the input ended: as qelt, go on
    system_call(ioctl_call, 0, set_mode, reinterpret_cast<long>(&found));
    system_call(exit_call, key == ' ' ? 1 : 0, 0, 0);
    __builtin_unreachable();
}

}  // namespace

#if defined(WITH_C_LIBRARY)
int main()
{
    show_prompt_and_take_a_key();
}
#else
// Entered by the kernel, not called: the stack is aligned as a call would
// leave it only after the realignment asked for here.
extern "C" __attribute__((force_align_arg_pointer)) void _start()
{
    show_prompt_and_take_a_key();
}
#endif
