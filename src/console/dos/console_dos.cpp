// Console services over DOS and the PC video BIOS, for a real-mode .COM
// program with no C library.
//
// The screen is the video BIOS's text mode: texts are drawn cell by cell at
// the cursor in the attribute byte, which is the screen's own. Standard
// output is DOS handle 1, the keyboard standard input through DOS, so both
// follow redirection; the keyboard's type-ahead counts.
#include "console.h"

#include "console_state.h"
#include "dos_services.h"
#include "tick_pauses.h"
#include "pc_keys.h"

// Set by the handlers below when a Ctrl+C or a Ctrl+Break is seen; the
// next look at the keyboard acts on it.
extern "C" volatile unsigned char qelt_break_requested;
volatile unsigned char qelt_break_requested = 0;

// The handlers that were there before ours, put back when QELT ends.
extern "C" uint32_t qelt_keyboard_before, qelt_bios_break_before;
uint32_t qelt_keyboard_before = 0, qelt_bios_break_before = 0;

// The last two bytes the keyboard sent, the older in the high byte.
extern "C" uint16_t qelt_scan_history;
uint16_t qelt_scan_history = 0;

// Three ways a break reaches a program. Each handler notes it in our own
// segment, whatever DS holds.
//  - INT 23h, which DOS calls when it sees Ctrl+C or Ctrl+Break itself:
//    it returns, so that DOS goes on with what it was doing.
//  - INT 1Bh, which the BIOS calls on Ctrl+Break; handed on, as DOS
//    keeps its own note of a break there.
//  - INT 09h, the keyboard's own bytes before the BIOS reads them (and
//    handed on to it): with Ctrl held, Scroll Lock's key (46h, also the
//    enhanced keyboard's Break behind E0h; on the first PC's keyboard
//    Break was Scroll Lock) or Pause's whole sequence E1h 1Dh 45h. That is
//    how a Ctrl+Break reaches a program under a BIOS that does nothing
//    with it, as DOSBox's does, which sends Ctrl+Break as Ctrl and Pause.
asm(R"(
    .text
    .code16
    .globl qelt_break_handler
qelt_break_handler:
    movb $1, %cs:qelt_break_requested
    iret
    .globl qelt_bios_break_handler
qelt_bios_break_handler:
    movb $1, %cs:qelt_break_requested
    ljmp *%cs:qelt_bios_break_before
    .globl qelt_keyboard_handler
qelt_keyboard_handler:
    pushw %ax
    pushw %ds
    movw $0x40, %ax
    movw %ax, %ds
    movb 0x17, %ah
    popw %ds
    inb $0x60, %al
    testb $0x04, %ah
    jz 2f
    cmpb $0x46, %al
    je 1f
    cmpb $0x45, %al
    jne 2f
    cmpw $0xE11D, %cs:qelt_scan_history
    jne 2f
1:  movb $1, %cs:qelt_break_requested
2:  movb %cs:qelt_scan_history, %ah
    movw %ax, %cs:qelt_scan_history
    popw %ax
    ljmp *%cs:qelt_keyboard_before
    .code16gcc
)");
extern "C" void qelt_break_handler();
extern "C" void qelt_bios_break_handler();
extern "C" void qelt_keyboard_handler();

namespace {

// Ctrl+C and Ctrl+Break end QELT with an ERRORLEVEL that no batch file
// takes for "go" (0), and that tells them from SPACE (1) and from a
// processor below the 386 (2); 4 is a start with too little memory.
constexpr int16_t status_break = 3;

// Everything this console keeps, in one place. Nothing here runs from an
// interrupt.
struct dos_console {
    uint8_t mode = 3;      // the text mode
    uint8_t page = 0;      // the active display page
    uint8_t columns = 80;  // the width the video BIOS reports
    uint8_t rows = 25;     // the height the BIOS keeps (EGA and later), else 25
    // INT 2Fh AX=1680h gives the rest of a time slice back to a
    // multitasker; without one a pause halts until the next timer tick.
    bool can_release_time_slice = false;
    // Standard input is the keyboard, read through the BIOS, with its
    // enhanced functions where the BIOS has them.
    bool keyboard_through_bios = false;
    bool enhanced_keyboard = false;
    tick_pauses pauses;
};

dos_console the;

struct position {
    uint8_t row, column;  // counted from 0
};

position cursor()
{
    dos_registers out = video(0x0300, static_cast<uint16_t>(the.page << 8));
    return {static_cast<uint8_t>(out.dx >> 8), static_cast<uint8_t>(out.dx)};
}

void move_cursor(position at)
{
    video(0x0200, static_cast<uint16_t>(the.page << 8), 0, static_cast<uint16_t>(at.row << 8 | at.column));
}

// A monochrome adapter (mode 7) shows nothing of black on black, with or
// without intensity or blink (00h, 08h, 80h, 88h): such cells are drawn
// as normal text. On a colour mode every attribute stays as it is.
uint8_t shown_attribute(uint8_t attribute)
{
    return the.mode == 7 && (attribute & 0x77) == 0 ? 0x07 : attribute;
}

// Scrolls the whole window up by `lines` (0 clears it), filling with blanks
// in the attribute.
void scroll_window(uint8_t lines, uint8_t attribute)
{
    video(static_cast<uint16_t>(0x0600 | lines), static_cast<uint16_t>(shown_attribute(attribute) << 8), 0,
          static_cast<uint16_t>((the.rows - 1) << 8 | (the.columns - 1)));
}

// The rows of the text mode: the BIOS data area keeps their number less
// one at 84h on EGA and later adapters; the older ones leave it 0 and
// always have 25.
uint8_t text_rows()
{
    uint8_t last_row = bios_data_byte(0x84);
    return last_row >= 24 && last_row < 60 ? static_cast<uint8_t>(last_row + 1) : 25;
}

// Text modes 0-3 and 7; any other (graphics) becomes mode 3, 80 x 25 colour.
void settle_video_mode()
{
    dos_registers mode = video(0x0F00);
    uint8_t number = static_cast<uint8_t>(mode.ax) & 0x7F;
    if (number > 3 && number != 7) {
        video(0x0003);
        mode = video(0x0F00);
        number = 3;
    }
    the.mode = number;
    the.columns = static_cast<uint8_t>(mode.ax >> 8);
    the.page = static_cast<uint8_t>(mode.bx >> 8);
    the.rows = text_rows();
}

// The colours of the cell under the cursor, blink cleared.
uint8_t attribute_under_cursor()
{
    dos_registers cell = video(0x0800, static_cast<uint16_t>(the.page << 8));
    return static_cast<uint8_t>(cell.ax >> 8) & 0x7F;
}

// IOCTL 4400h: bit 7 of the device information marks a device, bit 0 the
// console's input.
uint16_t device_information(uint16_t handle)
{
    dos_registers info = dos(0x4400, handle);
    return info.carry ? 0 : info.dx;
}

bool stdout_is_device()
{
    return device_information(1) & 0x80;
}

bool stdin_is_keyboard()
{
    return (device_information(0) & 0x81) == 0x81;
}

// The BIOS's break flag, bit 7 of 0040:0071h, which it sets on Ctrl+Break
// and nobody clears: cleared at the start, so that it tells of a break
// during the countdown.
constexpr uint16_t break_flag = 0x71;

// The break handlers set. DOS puts its own INT 23h back when we end; the
// other two are put back by put_back_handlers.
void catch_break()
{
    set_bios_data_byte(break_flag, bios_data_byte(break_flag) & 0x7F);
    dos(0x2523, 0, 0, offset_of(reinterpret_cast<const void*>(qelt_break_handler)));
    qelt_bios_break_before = interrupt_vector(0x1B);
    set_interrupt_vector(0x1B, own_handler(qelt_bios_break_handler));
    qelt_keyboard_before = interrupt_vector(0x09);
    set_interrupt_vector(0x09, own_handler(qelt_keyboard_handler));
}

void put_back_handlers()
{
    if (qelt_keyboard_before != 0)
        set_interrupt_vector(0x09, qelt_keyboard_before);
    if (qelt_bios_break_before != 0)
        set_interrupt_vector(0x1B, qelt_bios_break_before);
}

void give_processor_back()
{
    if (the.can_release_time_slice)
        interrupt_0x2F({0x1680, 0, 0, 0, false});
    else
        asm volatile("sti\n\thlt");
}

time_of_day now()
{
    dos_registers out = dos(0x2C00);
    return {static_cast<uint8_t>(out.dx >> 8), static_cast<uint8_t>(out.dx)};
}

}  // namespace

// --- The console operations and primitives ------------------------------------

void console_start()
{
    settle_video_mode();
    current_colours = {attribute_under_cursor(), false, false};
    standard_output.unbuffered = stdout_is_device();
    the.can_release_time_slice = (interrupt_0x2F({0x1680, 0, 0, 0, false}).ax & 0xFF) == 0;
    the.keyboard_through_bios = stdin_is_keyboard();
    // The BIOS data area marks a 101/102-key keyboard and its functions.
    the.enhanced_keyboard = bios_data_byte(0x96) & 0x10;
    catch_break();
}

void clear_screen()
{
    scroll_window(0, current_colours.attribute);
    move_cursor({0, 0});
}

// Each character a cell at the cursor; at the right edge the cursor wraps,
// and below the last row the window scrolls up a row.
void draw_text(const char* text, size_t length)
{
    position at = cursor();
    uint8_t attribute = current_colours.attribute;
    for (size_t i = 0; i < length; ++i) {
        video(static_cast<uint16_t>(0x0900 | static_cast<uint8_t>(text[i])),
              static_cast<uint16_t>(the.page << 8 | shown_attribute(attribute)), 1);
        if (++at.column >= the.columns) {
            at.column = 0;
            if (++at.row >= the.rows) {
                scroll_window(1, attribute);
                at.row = static_cast<uint8_t>(the.rows - 1);
            }
        }
        move_cursor(at);
    }
}

void write_standard_output(const char* bytes, size_t length)
{
    while (length > 0) {
        uint16_t written = dos_write(1, bytes, static_cast<uint16_t>(length));
        if (written == 0)
            return;  // a full disk or a closed handle: dropped
        bytes += written;
        length -= written;
    }
}

namespace {

bool byte_waiting()
{
    return (dos(0x0B00).ax & 0xFF) != 0;
}

unsigned char read_byte()
{
    return static_cast<unsigned char>(dos(0x0700).ax);
}

// Redirected input through DOS: function 0Bh tells whether a byte waits,
// 07h reads it unechoed. A 0 from the console would be a key without a
// character, whose code follows: it is taken with the 0.
void take_dos_bytes(key_bytes& keys)
{
    if (!byte_waiting())
        return;
    unsigned char byte = read_byte();
    keys.push(byte);
    if (byte == 0 && byte_waiting())
        keys.push(code_byte(read_byte()));
}

// The keyboard through the BIOS, whose look (INT 16h AH=01h or 11h) and
// read (00h or 10h) agree about every key, where DOS's look and read do
// not on every BIOS. A key gives its character, or 0 and its code when it
// has none (AL 0, or E0h with a code from the enhanced keyboard's own
// keys). Ctrl+C (3) and Ctrl+Break (0000h) end QELT.
void take_bios_keys(key_bytes& keys)
{
    uint16_t look = the.enhanced_keyboard ? 0x1100 : 0x0100;
    if (!bios_key_waiting(look))
        return;
    uint16_t key = interrupt_0x16({static_cast<uint16_t>(look - 0x0100), 0, 0, 0, false}).ax;
    unsigned char character = static_cast<unsigned char>(key), code = static_cast<unsigned char>(key >> 8);
    if (key == 0 || character == 3)
        qelt_break_requested = 1;
    else if (character == 0 || (character == 0xE0 && code != 0)) {
        keys.push(0);
        keys.push(code_byte(code));
    } else
        keys.push(character);
}

// A Ctrl+C or Ctrl+Break that DOS or the keyboard gave: the countdown's
// line ended, as the other endings end it, so that what the batch file
// says next stands on a line of its own; standard output written out; and
// the ERRORLEVEL of a break.
void end_on_break()
{
    if (!qelt_break_requested && !(bios_data_byte(break_flag) & 0x80))
        return;
    standard_output.print("\n", 1);
    standard_output.flush();
    exit_process(status_break);
}

}  // namespace

// At each look: at most one key, its bytes handed on one a look, so that
// no half of a key is left for the program after us.
void take_waiting_keys(key_bytes& keys)
{
    end_on_break();
    if (keys.empty()) {
        if (the.keyboard_through_bios)
            take_bios_keys(keys);
        else
            take_dos_bytes(keys);
    }
    end_on_break();
}

// Every step aims at the hundredths of the first one's start (tick_pauses).
void pause_seconds(int16_t n)
{
    the.pauses.wait_seconds(n, now, give_processor_back);
}

// DOS keeps no mode of ours and the screen's colours are in its cells:
// there is nothing to put back.
void restore_console() {}

void exit_process(int16_t status)
{
    put_back_handlers();
    dos_exit(static_cast<uint8_t>(status));
}
