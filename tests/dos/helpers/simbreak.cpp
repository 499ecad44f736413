// SIMBREAK.COM what ticks: stays resident and, that many timer ticks later
// (hexadecimal, counted by INT 1Ch), does once what a PC does on Ctrl+Break,
// as a program beside QELT would see it; `what` (hexadecimal) adds up:
//   1  the BIOS's break flag set (bit 7 of 0040:0071h)
//   2  the BIOS's keyboard buffer emptied and 0000h written into it, into
//      its memory, as INT 16h takes no such key
//   4  INT 1Bh called, as the BIOS calls it
//   8  INT 23h called, as DOS calls it when it sees a Ctrl+C
// A real BIOS does 1, 2 and 4 (7). DOSBox's does none of them, and its DOS
// never calls INT 23h.
#include "command_tail.h"
#include "dos_services.h"

extern "C" {
volatile uint16_t ticks_left;
uint8_t what;
uint32_t tick_before;
extern char __bss_end[];
}

asm(R"(
    .text
    .code16
simulated_break:
    cmpw $0, %cs:ticks_left
    je 9f
    decw %cs:ticks_left
    jnz 9f
    pushw %ax
    pushw %bx
    pushw %ds
    movw $0x40, %ax
    movw %ax, %ds
    testb $1, %cs:what
    jz 1f
    orb $0x80, 0x71
1:  testb $2, %cs:what
    jz 2f
    movw 0x80, %bx
    testw %bx, %bx
    jnz 3f
    movw $0x1E, %bx
3:  movw %bx, 0x1A
    movw $0, (%bx)
    addw $2, %bx
    movw %bx, 0x1C
2:  popw %ds
    testb $4, %cs:what
    jz 4f
    int $0x1B
4:  testb $8, %cs:what
    jz 5f
    int $0x23
5:  popw %bx
    popw %ax
9:  ljmp *%cs:tick_before
    .code16gcc
)");
extern "C" void simulated_break();

extern "C" [[noreturn]] void dos_main()
{
    helper::words words;
    uint16_t ticks = 0, how = 0;
    if (!words.next_hex(&how) || !words.next_hex(&ticks) || ticks == 0)
        dos_exit(1);
    what = static_cast<uint8_t>(how);
    ticks_left = ticks;
    tick_before = interrupt_vector(0x1C);
    set_interrupt_vector(0x1C, own_handler(simulated_break));
    // Resident: the program segment prefix, the code and the data.
    dos(0x3100, 0, 0, static_cast<uint16_t>((offset_of(__bss_end) + 15) / 16));
    __builtin_unreachable();
}
