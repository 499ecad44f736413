// What a real-mode .COM program of ours starts with, in place of a C
// runtime: DOS loads it at offset 100h of a segment that CS, DS, ES and SS
// all hold, with SP near the segment's end. The code is 386 code (32-bit
// operands in a 16-bit segment), so ESP's upper half is cleared, the BSS
// (which DOS leaves as it finds it) is zeroed, and dos_main runs.
#include <stddef.h>

extern "C" [[noreturn]] void dos_main();

asm(R"(
    .section .start, "ax"
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    calll dos_main
    .text
)");

// The compiler may call these for copies and fills of its own.
extern "C" void* memcpy(void* to, const void* from, size_t length)
{
    char* out = static_cast<char*>(to);
    const char* in = static_cast<const char*>(from);
    while (length--)
        *out++ = *in++;
    return to;
}

extern "C" void* memmove(void* to, const void* from, size_t length)
{
    char* out = static_cast<char*>(to);
    const char* in = static_cast<const char*>(from);
    if (out < in) {
        while (length--)
            *out++ = *in++;
    } else {
        while (length--)
            out[length] = in[length];
    }
    return to;
}

extern "C" void* memset(void* to, int value, size_t length)
{
    char* out = static_cast<char*>(to);
    while (length--)
        *out++ = static_cast<char>(value);
    return to;
}
