// LOWMEM.COM bytes program [arguments]: runs the program in a block of
// memory of exactly that many bytes (hexadecimal, rounded up to whole
// paragraphs), as on a machine short of memory, then walks DOS's chain of memory control blocks, which
// a program that writes past its block breaks. ERRORLEVEL: the program's
// own; 8 when DOS could not run it; 9 when the chain is broken after it.
#include "command_tail.h"
#include "dos_services.h"

namespace {

char program[64];
char arguments[128];  // their length, their text, a carriage return

struct exec_parameters {
    uint16_t environment;  // 0: a copy of ours
    uint16_t arguments_offset, arguments_segment;
    uint16_t fcb1_offset, fcb1_segment, fcb2_offset, fcb2_segment;
};
exec_parameters parameters;

uint16_t own_segment()
{
    uint16_t segment;
    asm volatile("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// A byte and a word at segment:offset, read through ES, put back at once.
uint16_t far_word(uint16_t segment, uint16_t offset)
{
    uint32_t value;
    asm volatile("push %%es\n\tmovw %%ax, %%es\n\tmovw %%es:(%%bx), %%ax\n\tpop %%es"
                 : "=a"(value)
                 : "a"(static_cast<uint32_t>(segment)), "b"(static_cast<uint32_t>(offset))
                 : "memory");
    return static_cast<uint16_t>(value);
}

// INT 21h AH=52h: ES:BX the list of lists, which holds the first block's
// segment in the word before it.
uint16_t first_block()
{
    uint32_t segment, offset;
    asm volatile("push %%es\n\tmovb $0x52, %%ah\n\tint $0x21\n\tmovw %%es, %%ax\n\tpop %%es"
                 : "=a"(segment), "=b"(offset)
                 :
                 : "cx", "dx", "si", "di", "memory", "cc");
    return far_word(static_cast<uint16_t>(segment), static_cast<uint16_t>(offset - 2));
}

// Each block starts 'M', the last 'Z', and its size says where the next is.
bool chain_intact()
{
    uint16_t block = first_block();
    for (int count = 0; count < 2000; ++count) {
        uint8_t signature = static_cast<uint8_t>(far_word(block, 0));
        if (signature == 'Z')
            return true;
        if (signature != 'M')
            return false;
        block = static_cast<uint16_t>(block + far_word(block, 3) + 1);
    }
    return false;
}

// INT 21h AH=49h (a block freed) or 4Ah (resized to bx paragraphs), on the
// block at the segment.
void change_block(uint16_t ax, uint16_t segment, uint16_t bx = 0)
{
    asm volatile("push %%es\n\tmovw %%dx, %%es\n\tint $0x21\n\tpop %%es"
                 : "+a"(ax), "+b"(bx)
                 : "d"(segment)
                 : "memory", "cc");
}

// INT 21h AH=48h: the segment of a new block, 0 when there is no room.
uint16_t new_block(uint16_t paragraphs)
{
    dos_registers out = dos(0x4800, paragraphs);
    return out.carry ? 0 : out.ax;
}

uint16_t largest_free()
{
    return dos(0x4800, 0xFFFF).bx;
}

// Where DOS puts the copy of the environment it gives the next program: it
// takes the first free block that holds it (DOSBox's copy is well under
// 1 KiB), and the program then gets the largest block.
constexpr uint16_t environment_room = 64;

// Keeps 64 KiB for ourselves and takes every free block, then leaves two
// free in the memory behind us, each between blocks of ours so that DOS
// joins them with nothing: the environment's room, and behind it one of
// exactly the paragraphs asked for (at least the room's and one more),
// which DOS gives the program whole.
void leave_free(uint16_t bytes)
{
    dos(0x4A00, 0x1000);
    uint16_t behind_us = new_block(largest_free());
    while (largest_free() > 0 && new_block(largest_free()) != 0) {
    }
    change_block(0x4A00, behind_us, 1);
    uint16_t left = static_cast<uint16_t>((bytes + 15) / 16);
    if (left < environment_room + 1)
        left = environment_room + 1;
    uint16_t environment = new_block(environment_room);
    new_block(1);
    uint16_t program = new_block(left);
    new_block(largest_free());
    change_block(0x4900, program);
    change_block(0x4900, environment);
}

}  // namespace

extern "C" [[noreturn]] void dos_main()
{
    helper::words words;
    uint16_t bytes = 0;
    if (!words.next_hex(&bytes) || !words.next_word(program, sizeof program))
        dos_exit(8);
    uint8_t length = 0;
    for (uint8_t at = words.at; at < helper::tail_length() && helper::tail()[at] != '\r' && length < 125; ++at)
        arguments[1 + length++] = helper::tail()[at];
    arguments[0] = static_cast<char>(length);
    arguments[1 + length] = '\r';
    uint16_t segment = own_segment();
    parameters = {0, offset_of(arguments), segment, 0x5C, segment, 0x6C, segment};
    leave_free(bytes);
    dos_registers ran = dos(0x4B00, offset_of(&parameters), 0, offset_of(program));
    if (ran.carry)
        dos_exit(8);
    uint8_t status = static_cast<uint8_t>(dos(0x4D00).ax);
    dos_exit(chain_intact() ? status : 9);
}
