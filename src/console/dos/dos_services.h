// DOS (INT 21h), the video BIOS (INT 10h) and the multiplex interrupt
// (INT 2Fh), called from a real-mode program: registers in, registers and
// the carry flag out. Shared by the DOS console and the DOS test helpers.
#pragma once

#include <stdint.h>

struct dos_registers {
    uint16_t ax, bx, cx, dx;
    bool carry;
};

// The DS:DX, DS:SI style pointers a service takes: in a .COM program every
// segment register holds the same segment, so a near pointer is the offset.
inline uint16_t offset_of(const void* pointer)
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Some video BIOSes change BP and DS on scrolling, so both are kept.
#define QELT_INTERRUPT(number)                                                                       \
    inline dos_registers interrupt_##number(dos_registers in)                                        \
    {                                                                                                \
        uint32_t a = in.ax, b = in.bx, c = in.cx, d = in.dx;                                         \
        uint8_t carry = 0;                                                                           \
        asm volatile("push %%bp\n\tpush %%ds\n\tint $" #number "\n\tpop %%ds\n\tpop %%bp\n\tsetc %4" \
                     : "+a"(a), "+b"(b), "+c"(c), "+d"(d), "=qm"(carry)                              \
                     :                                                                               \
                     : "si", "di", "memory", "cc");                                                  \
        return {static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c),        \
                static_cast<uint16_t>(d), carry != 0};                                               \
    }

QELT_INTERRUPT(0x10)
QELT_INTERRUPT(0x16)
QELT_INTERRUPT(0x21)
QELT_INTERRUPT(0x2F)

#undef QELT_INTERRUPT

// INT 16h AH=01h or 11h: whether a keystroke waits in the BIOS keyboard
// buffer (the zero flag clear), which stays there.
inline bool bios_key_waiting(uint16_t ax)
{
    uint32_t a = ax;
    uint8_t empty = 0;
    asm volatile("push %%bp\n\tpush %%ds\n\tint $0x16\n\tpop %%ds\n\tpop %%bp\n\tsetz %1"
                 : "+a"(a), "=qm"(empty)
                 :
                 : "bx", "cx", "dx", "si", "di", "memory", "cc");
    return !empty;
}

// A byte of the BIOS data area (segment 40h), read through ES, which is
// put back at once: the compiler's string moves rely on ES holding our
// own segment.
inline uint8_t bios_data_byte(uint16_t offset)
{
    uint16_t value;
    asm volatile("push %%es\n\tmovw $0x40, %%ax\n\tmovw %%ax, %%es\n\tmovb %%es:(%%bx), %%al\n\tpop %%es"
                 : "=a"(value)
                 : "b"(offset)
                 : "memory");
    return static_cast<uint8_t>(value);
}

// Writes a byte of the BIOS data area, as bios_data_byte reads one.
inline void set_bios_data_byte(uint16_t offset, uint8_t value)
{
    asm volatile("push %%es\n\tmovw $0x40, %%ax\n\tmovw %%ax, %%es\n\tmovb %%dl, %%es:(%%bx)\n\tpop %%es"
                 :
                 : "b"(offset), "d"(value)
                 : "ax", "memory");
}

// INT 21h AH=35h: the handler of an interrupt, as segment (high word) and
// offset (low word).
inline uint32_t interrupt_vector(uint8_t number)
{
    uint32_t segment, offset;
    asm volatile("push %%es\n\tint $0x21\n\tmovw %%es, %%ax\n\tpop %%es"
                 : "=a"(segment), "=b"(offset)
                 : "a"(static_cast<uint32_t>(0x3500 | number))
                 : "cx", "dx", "si", "di", "memory", "cc");
    return (segment & 0xFFFF) << 16 | (offset & 0xFFFF);
}

// INT 21h AH=25h: the handler set to a segment:offset as interrupt_vector
// gives it (DS changed for the call alone).
inline void set_interrupt_vector(uint8_t number, uint32_t handler)
{
    asm volatile("push %%ds\n\tmovw %%cx, %%ds\n\tint $0x21\n\tpop %%ds"
                 :
                 : "a"(static_cast<uint32_t>(0x2500 | number)), "c"(handler >> 16), "d"(handler & 0xFFFF)
                 : "memory", "cc");
}

// A handler of our own, in the one segment of a .COM program.
inline uint32_t own_handler(void (*handler)())
{
    uint32_t segment;
    asm("movw %%cs, %%ax" : "=a"(segment));
    return (segment & 0xFFFF) << 16 | offset_of(reinterpret_cast<const void*>(handler));
}

inline dos_registers video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0)
{
    return interrupt_0x10({ax, bx, cx, dx, false});
}

inline dos_registers dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0)
{
    return interrupt_0x21({ax, bx, cx, dx, false});
}

// Writes to a DOS handle; returns how many bytes went out.
inline uint16_t dos_write(uint16_t handle, const void* bytes, uint16_t length)
{
    dos_registers out = dos(0x4000, handle, length, offset_of(bytes));
    return out.carry ? 0 : out.ax;
}

[[noreturn]] inline void dos_exit(uint8_t status)
{
    dos(static_cast<uint16_t>(0x4C00 | status));
    __builtin_unreachable();
}
