// What a real-mode .COM program of ours starts with, in place of a C
// runtime: DOS loads it at offset 100h of a segment that CS, DS, ES and SS
// all hold, with SP near the segment's end. The code is 386 code (32-bit
// operands in a 16-bit segment), so it first makes sure that it runs on a
// 386 or later, with instructions an 8086 has. Then it makes sure that the
// memory DOS gave it holds the BSS and the stack (the program segment
// prefix says where the block ends), before it writes anything there; then
// ESP's upper half is cleared, the BSS (which DOS leaves as it finds it)
// is zeroed, and dos_main runs.
#include <stddef.h>

extern "C" [[noreturn]] void dos_main();

// A build for the tests can be told that the processor is older than a
// 386, to show what happens there: DOSBox has none.
#if defined(QELT_TELL_CPU_BELOW_386)
#define QELT_CPU_VERDICT "jmp cpu_below_386\n"
#else
#define QELT_CPU_VERDICT ""
#endif

// FLAGS bits 12-15: an 8086 or 80186 keeps them all set, an 80286 in real
// mode keeps them all clear, a 386 lets them be changed. Below the 386:
// one line on standard output and ERRORLEVEL 2, which no batch file takes
// for "go". Short of memory: one line and ERRORLEVEL 4. A block below
// 64 KiB has the stack put at its top, wherever DOS put SP.
asm(R"(
    .section .start, "ax"
    .globl _start
    .code16
_start:
    pushfw
    popw %ax
    movw %ax, %cx
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je cpu_below_386
    movw %cx, %ax
    orw $0xF000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    pushw %cx
    popfw
    testw $0xF000, %ax
    jz cpu_below_386
)" QELT_CPU_VERDICT R"(
    jmp cpu_is_386
cpu_below_386:
    movb $0x09, %ah
    movw $cpu_message, %dx
    int $0x21
    movw $0x4C02, %ax
    int $0x21
cpu_message:
    .ascii "QELT needs an 80386 processor or later.\r\n$"
cpu_is_386:
    movw %cs, %ax
    movw 2, %bx
    subw %ax, %bx
    cmpw $0x1000, %bx
    jae memory_enough
    cmpw $__memory_paragraphs, %bx
    jb memory_short
    shlw $4, %bx
    subw $2, %bx
    cmpw %bx, %sp
    jbe memory_enough
    movw %bx, %sp
    jmp memory_enough
memory_short:
    movb $0x09, %ah
    movw $memory_message, %dx
    int $0x21
    movw $0x4C04, %ax
    int $0x21
memory_message:
    .ascii "QELT has too little memory: free some and start it again.\r\n$"
memory_enough:
    .code16gcc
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
