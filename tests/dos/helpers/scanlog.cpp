// SCANLOG.COM ticks: for that many timer ticks (hexadecimal) notes every
// byte the keyboard controller hands the keyboard interrupt (INT 09h,
// before the BIOS's own handler reads it), the calls of INT 1Bh (the
// BIOS's Ctrl+Break) and INT 23h (DOS's Ctrl+C), and the keys the BIOS
// buffered; then writes them on standard output, with the BIOS's break
// flag (bit 7 of 0040:0071h):
//   scan 1D E1 1D 45 E1 9D C5 9D
//   int1b 0
//   int23 0
//   flag 00
//   keys 0000 2E03
// It shows what of a key DOSBox lets a program see.
#include "command_tail.h"
#include "dos_services.h"

extern "C" {
volatile uint8_t scan_log[96];  // each byte, then the BIOS shift flags (0040:0017h) it came with
volatile uint16_t scan_count;
volatile uint16_t int1b_count, int23_count;
uint32_t old_int09, old_int1b;
}

// The keyboard interrupt notes the controller's byte and goes on to the
// BIOS's handler, which reads the same byte again; INT 1Bh is counted and
// handed on; INT 23h is counted and returns, so DOS goes on.
asm(R"(
    .text
    .code16
scan_handler:
    pushw %ax
    pushw %bx
    pushw %ds
    movw $0x40, %ax
    movw %ax, %ds
    movb 0x17, %ah
    popw %ds
    inb $0x60, %al
    movw %cs:scan_count, %bx
    cmpw $96, %bx
    jae 1f
    movw %ax, %cs:scan_log(%bx)
    addw $2, %cs:scan_count
1:  popw %bx
    popw %ax
    ljmp *%cs:old_int09
break_handler:
    incw %cs:int1b_count
    ljmp *%cs:old_int1b
ctrl_c_handler:
    incw %cs:int23_count
    iret
    .code16gcc
)");

namespace {

uint16_t ticks_now()
{
    return static_cast<uint16_t>(bios_data_byte(0x6C) | bios_data_byte(0x6D) << 8);
}

char line[400];
uint16_t length;

void put(const char* text)
{
    while (*text)
        line[length++] = *text++;
}

void put_hex(uint16_t value, int digits)
{
    line[length++] = ' ';
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        line[length++] = "0123456789ABCDEF"[(value >> shift) & 15];
}

}  // namespace

extern "C" void scan_handler();
extern "C" void break_handler();
extern "C" void ctrl_c_handler();

extern "C" [[noreturn]] void dos_main()
{
    helper::words words;
    uint16_t ticks = 0;
    words.next_hex(&ticks);
    uint16_t dos_function = 0;  // a DOS call to make at each turn in place of the BIOS's look
    words.next_hex(&dos_function);
    old_int09 = interrupt_vector(0x09);
    old_int1b = interrupt_vector(0x1B);
    set_interrupt_vector(0x09, own_handler(scan_handler));
    set_interrupt_vector(0x1B, own_handler(break_handler));
    set_interrupt_vector(0x23, own_handler(ctrl_c_handler));
    uint16_t keys[16];
    int key_count = 0;
    uint16_t start = ticks_now();
    while (static_cast<uint16_t>(ticks_now() - start) < ticks) {
        if (dos_function != 0) {
            if (dos_function == 0x40)
                dos_write(1, "", 0);
            else
                dos(static_cast<uint16_t>(dos_function << 8));
        } else if (bios_key_waiting(0x1100)) {
            uint16_t key = interrupt_0x16({0x1000, 0, 0, 0, false}).ax;
            if (key_count < 16)
                keys[key_count++] = key;
        }
        asm volatile("sti\n\thlt");
    }
    set_interrupt_vector(0x09, old_int09);
    set_interrupt_vector(0x1B, old_int1b);
    put("scan");
    for (uint16_t i = 0; i < scan_count; i += 2)
        put_hex(static_cast<uint16_t>(scan_log[i] | scan_log[i + 1] << 8), 4);
    put("\r\nint1b");
    put_hex(int1b_count, 4);
    put("\r\nint23");
    put_hex(int23_count, 4);
    put("\r\nflag");
    put_hex(bios_data_byte(0x71), 2);
    put("\r\nkeys");
    for (int i = 0; i < key_count; ++i)
        put_hex(keys[i], 4);
    put("\r\n");
    dos_write(1, line, length);
    dos_exit(0);
}
