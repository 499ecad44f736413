// Console services over the Win32 console.
//
// The attribute byte is the console's own character attribute, so colours
// need no translation. The screen is the console's active buffer (CONOUT$)
// even when standard output is redirected. The keyboard is standard input:
// key presses from the console, or the bytes of a redirected file or pipe.
#include "console.h"

#include "attribute.h"
#include "output_text.h"
#include "pause_schedule.h"

#include <cstdarg>
#include <cstdio>

#include <windows.h>

namespace {

void write_out(HANDLE handle, const char* bytes, size_t length)
{
    while (length > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes, static_cast<DWORD>(length), &written, nullptr) || written == 0)
            return;
        bytes += written;
        length -= written;
    }
}

// --- Screen and colours ----------------------------------------------------

HANDLE screen = INVALID_HANDLE_VALUE;
bool screen_is_console = false;
WORD attributes_at_start = 0x07;
uint8_t current = 0x07;
WORD applied = 0xFFFF;  // what the console was last told

void open_screen()
{
    screen = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen, &info)) {
        screen_is_console = true;
        attributes_at_start = info.wAttributes;
        current = static_cast<uint8_t>(info.wAttributes & 0x7F);
        applied = info.wAttributes;
        return;
    }
    // No console (a service, a detached process): plain text to standard error.
    screen = GetStdHandle(STD_ERROR_HANDLE);
}

void apply_colours()
{
    if (screen_is_console && applied != current) {
        SetConsoleTextAttribute(screen, current);
        applied = current;
    }
}

// --- Standard output -------------------------------------------------------

HANDLE output_handle = INVALID_HANDLE_VALUE;

void write_stdout(const char* bytes, size_t length)
{
    write_out(output_handle, bytes, length);
}

line_output standard_output = {write_stdout, true, {}, 0};

void open_stdout()
{
    output_handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD type = GetFileType(output_handle);
    standard_output.unbuffered = type == FILE_TYPE_CHAR || type == FILE_TYPE_UNKNOWN;
}

// --- Keyboard --------------------------------------------------------------

enum class input_kind { console, pipe, file, none };

HANDLE input = INVALID_HANDLE_VALUE;
input_kind kind = input_kind::none;
bool input_has_ended = false;
int lookahead = -1;
// Bytes of key presses already taken from the console, still to be read:
// the second byte of an extended key, or repeats of a held key.
unsigned char pending[16];
int pending_count = 0;
DWORD saved_input_mode = 0;
bool input_mode_saved = false;

void open_keyboard()
{
    input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD type = GetFileType(input);
    DWORD mode = 0;
    if (type == FILE_TYPE_CHAR && GetConsoleMode(input, &mode)) {
        kind = input_kind::console;
        saved_input_mode = mode;
        input_mode_saved = true;
        // Keys one at a time, unechoed; Ctrl+C stays the break key.
        SetConsoleMode(input, (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT))
                                  | ENABLE_PROCESSED_INPUT);
    } else if (type == FILE_TYPE_PIPE) {
        kind = input_kind::pipe;
    } else if (type == FILE_TYPE_DISK) {
        kind = input_kind::file;
    } else {
        // NUL, a device that might block, or no handle at all: no key ever.
        kind = input_kind::none;
        input_has_ended = true;
    }
}

bool is_modifier(WORD key)
{
    switch (key) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK:
    case VK_SCROLL: case VK_LWIN: case VK_RWIN: case VK_APPS:
        return true;
    default:
        return false;
    }
}

void queue(unsigned char byte)
{
    if (pending_count < static_cast<int>(sizeof pending))
        pending[pending_count++] = byte;
}

// A key press as the console keyboard gives it: its character, or for a key
// without one 0 (224 for the grey keys) and then its scan code.
void queue_key(const KEY_EVENT_RECORD& key)
{
    if (!key.bKeyDown || is_modifier(key.wVirtualKeyCode))
        return;
    for (WORD repeat = 0; repeat < (key.wRepeatCount ? key.wRepeatCount : 1); ++repeat) {
        unsigned char character = static_cast<unsigned char>(key.uChar.AsciiChar);
        if (character != 0) {
            queue(character);
        } else {
            queue((key.dwControlKeyState & ENHANCED_KEY) ? 224 : 0);
            queue(static_cast<unsigned char>(key.wVirtualScanCode));
        }
    }
}

// Takes console events that are there already, never waiting for one,
// until a key press gives a byte.
void take_console_events()
{
    DWORD waiting = 0;
    while (pending_count == 0 && GetNumberOfConsoleInputEvents(input, &waiting) && waiting > 0) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputA(input, &record, 1, &got) || got == 0)
            return;
        if (record.EventType == KEY_EVENT)
            queue_key(record.Event.KeyEvent);
    }
}

void read_one_byte()
{
    unsigned char byte = 0;
    DWORD got = 0;
    if (ReadFile(input, &byte, 1, &got, nullptr) && got == 1)
        lookahead = byte;
    else
        input_has_ended = true;
}

void look_for_byte()
{
    switch (kind) {
    case input_kind::console:
        take_console_events();
        break;
    case input_kind::pipe: {
        DWORD available = 0;
        if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr))
            input_has_ended = true;  // the writer has gone
        else if (available > 0)
            read_one_byte();
        break;
    }
    case input_kind::file:
        read_one_byte();
        break;
    case input_kind::none:
        break;
    }
    if (lookahead < 0 && pending_count > 0) {
        lookahead = pending[0];
        for (int i = 1; i < pending_count; ++i)
            pending[i - 1] = pending[i];
        --pending_count;
    }
}

// --- Restoring the console -------------------------------------------------

void restore_console()
{
    if (input_mode_saved)
        SetConsoleMode(input, saved_input_mode);
    if (screen_is_console)
        SetConsoleTextAttribute(screen, attributes_at_start);
}

// Ctrl+C and Ctrl+Break: the console as it was found, then the exit code
// Windows gives an interrupted program. Closing the window or logging off
// restore it too and leave the rest to the system.
BOOL WINAPI on_console_event(DWORD event)
{
    restore_console();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        ExitProcess(STATUS_CONTROL_C_EXIT);
    return FALSE;
}

// --- Clock -------------------------------------------------------------------

LARGE_INTEGER counter_frequency;

// Hundred-nanosecond units since 1601; its fraction of a second is that of
// the local time of day too.
int64_t nanoseconds_into_second()
{
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    ULARGE_INTEGER units;
    units.LowPart = now.dwLowDateTime;
    units.HighPart = now.dwHighDateTime;
    return static_cast<int64_t>(units.QuadPart % 10000000) * 100;
}

int64_t counter_now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

}  // namespace

// --- The console operations ---------------------------------------------------

void console_start()
{
    open_screen();
    open_stdout();
    open_keyboard();
    SetConsoleCtrlHandler(on_console_event, TRUE);
    QueryPerformanceFrequency(&counter_frequency);
    // Sleep to the millisecond rather than to the 15.6 ms system tick.
    timeBeginPeriod(1);
}

void clear_screen()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!screen_is_console || !GetConsoleScreenBufferInfo(screen, &info))
        return;
    const SMALL_RECT& window = info.srWindow;
    DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
    for (SHORT row = window.Top; row <= window.Bottom; ++row) {
        COORD start = {window.Left, row};
        DWORD done = 0;
        FillConsoleOutputCharacterA(screen, ' ', width, start, &done);
        FillConsoleOutputAttribute(screen, current, width, start, &done);
    }
    SetConsoleCursorPosition(screen, COORD{window.Left, window.Top});
}

void set_foreground(int16_t colour)
{
    current = with_foreground(current, colour);
}

void set_background(int16_t colour)
{
    current = with_background(current, colour);
}

void console_print(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    size_t length = format_into(text, sizeof text, format, arguments);
    va_end(arguments);
    apply_colours();
    write_out(screen, text, length);
}

void stdout_print(const char* format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    size_t length = format_into(text, sizeof text, format, arguments);
    va_end(arguments);
    standard_output.print(text, length);
}

int16_t key_waiting()
{
    if (lookahead < 0 && (!input_has_ended || pending_count > 0))
        look_for_byte();
    return lookahead >= 0 ? 1 : 0;
}

int16_t read_key()
{
    while (!key_waiting() && !input_has_ended)
        Sleep(1);
    int byte = lookahead;
    lookahead = -1;
    return static_cast<int16_t>(byte < 0 ? 0 : byte);
}

// The end point from the time of day; the wait itself on the performance
// counter, which setting the clock does not move.
void pause_seconds(int16_t n)
{
    int64_t length = pause_length_ns(nanoseconds_into_second(), n);
    int64_t deadline = counter_now() + length * counter_frequency.QuadPart / nanoseconds_per_second;
    for (;;) {
        int64_t left = deadline - counter_now();
        if (left <= 0)
            return;
        int64_t milliseconds = left * 1000 / counter_frequency.QuadPart;
        Sleep(static_cast<DWORD>(milliseconds > 1 ? milliseconds - 1 : 1));
    }
}

void terminate(int16_t status)
{
    standard_output.flush();
    restore_console();
    timeEndPeriod(1);
    ExitProcess(static_cast<UINT>(status & 0xFF));
}
