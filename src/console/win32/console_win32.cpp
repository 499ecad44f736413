// Console services over the Win32 console, Windows 7 and later.
//
// The attribute byte is the console's own character attribute, so colours
// need no translation. The screen is the console's active buffer (CONOUT$)
// even when standard output is redirected. The keyboard is standard input:
// key events from the console, or the bytes of a redirected file or pipe.
#include "console.h"

#include "console_state.h"
#include "pause_schedule.h"
#include "pipe_reader.h"
#include "win32_translation.h"

#include <windows.h>

namespace {

enum class input_kind { console, pipe, unpeekable_pipe, file, none };

using time_function = void(WINAPI*)(LPFILETIME);

// Everything this console keeps, in one place. The console control handler
// reads the fields marked "handler"; it writes none of them.
struct win32_console {
    // The screen. (handler: screen, screen_is_console, attributes_at_start)
    HANDLE screen = INVALID_HANDLE_VALUE;
    bool screen_is_console = false;
    WORD attributes_at_start = 0x07;
    WORD sent = 0xFFFF;  // what the console was last told

    HANDLE output = INVALID_HANDLE_VALUE;

    // The keyboard. (handler: input, mode_saved, saved_mode)
    HANDLE input = INVALID_HANDLE_VALUE;
    input_kind kind = input_kind::none;
    bool input_has_ended = false;
    bool mode_saved = false;
    DWORD saved_mode = 0;

    LARGE_INTEGER counter_frequency = {};
    // The time of day to the microsecond where Windows has it (8 and
    // later), else to the system tick.
    time_function time_of_day = GetSystemTimeAsFileTime;
};

win32_console the;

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

// --- Screen ------------------------------------------------------------------

void open_screen()
{
    the.screen = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (the.screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(the.screen, &info)) {
        the.screen_is_console = true;
        the.attributes_at_start = info.wAttributes;
        the.sent = info.wAttributes;
        current_colours.attribute = initial_attribute(info.wAttributes);
        return;
    }
    // No console (a service, a detached process): plain text to standard error.
    the.screen = GetStdHandle(STD_ERROR_HANDLE);
}

void apply_colours()
{
    WORD wanted = console_attributes(current_colours.attribute);
    if (the.screen_is_console && the.sent != wanted) {
        SetConsoleTextAttribute(the.screen, wanted);
        the.sent = wanted;
    }
}

// Two handles of one file (`qelt.exe > log 2>&1`): its volume and index.
bool same_file(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION first, second;
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second)
        && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh
        && first.nFileIndexLow == second.nFileIndexLow;
}

// Without a console the texts go to standard error as they are drawn; when
// standard output is the same file, its line breaks go out at once too, so
// that the file holds both in the order they were drawn.
void open_stdout()
{
    the.output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD type = GetFileType(the.output);
    standard_output.unbuffered = type == FILE_TYPE_CHAR || type == FILE_TYPE_UNKNOWN
        || (!the.screen_is_console && same_file(the.output, the.screen));
}

// --- Keyboard --------------------------------------------------------------

void open_keyboard()
{
    the.input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD type = GetFileType(the.input);
    DWORD mode = 0;
    if (type == FILE_TYPE_CHAR && GetConsoleMode(the.input, &mode)) {
        the.kind = input_kind::console;
        the.saved_mode = mode;
        the.mode_saved = true;
        // Keys one at a time, unechoed; Ctrl+C stays the break key.
        SetConsoleMode(the.input, (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT))
                                      | ENABLE_PROCESSED_INPUT);
    } else if (type == FILE_TYPE_PIPE) {
        DWORD available = 0;
        the.kind = input_kind::pipe;
        if (!PeekNamedPipe(the.input, nullptr, 0, nullptr, &available, nullptr)
            && GetLastError() == ERROR_NOT_SUPPORTED) {
            the.kind = input_kind::unpeekable_pipe;
            start_pipe_reader(the.input);
        }
    } else if (type == FILE_TYPE_DISK) {
        the.kind = input_kind::file;
    } else {
        // NUL, a device that might block, or no handle at all: no key ever.
        the.kind = input_kind::none;
        the.input_has_ended = true;
    }
}

// Takes console events that are there already, never waiting for one,
// until a key press gives bytes. A held key's repeats each give them again.
// The zero-timeout wait costs nothing on Windows; wine's console on a
// terminal reads the terminal only when a program waits on the input or
// reads it.
void take_console_keys(key_bytes& keys)
{
    DWORD waiting = 0;
    WaitForSingleObject(the.input, 0);
    while (keys.empty() && GetNumberOfConsoleInputEvents(the.input, &waiting) && waiting > 0) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputA(the.input, &record, 1, &got) || got == 0)
            return;
        if (record.EventType != KEY_EVENT)
            continue;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        console_key_event event = {key.bKeyDown != FALSE, key.wVirtualKeyCode, key.dwControlKeyState,
                                   static_cast<unsigned char>(key.uChar.AsciiChar), key.wVirtualScanCode};
        unsigned char bytes[2];
        size_t count = key_event_bytes(event, bytes);
        for (WORD repeat = 0; repeat < (key.wRepeatCount ? key.wRepeatCount : 1); ++repeat)
            for (size_t i = 0; i < count; ++i)
                keys.push(bytes[i]);
    }
}

void read_one_byte(key_bytes& keys)
{
    unsigned char byte = 0;
    DWORD got = 0;
    if (ReadFile(the.input, &byte, 1, &got, nullptr) && got == 1)
        keys.push(byte);
    else
        the.input_has_ended = true;
}

// --- Restoring -------------------------------------------------------------

// Ctrl+C, Ctrl+Break, closing the window, logging off and shutting down:
// the console as it was found, then the exit code Windows gives an
// interrupted program. Left to the system, a closed window could give 0,
// which reads as "go".
BOOL WINAPI on_console_event(DWORD)
{
    restore_console();
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

void read_pipe_byte(key_bytes& keys)
{
    DWORD available = 0;
    if (PeekNamedPipe(the.input, nullptr, 0, nullptr, &available, nullptr)) {
        if (available > 0)
            read_one_byte(keys);
    } else if (GetLastError() == ERROR_BROKEN_PIPE) {
        the.input_has_ended = true;  // the writer has gone
    }
    // Any other failure: no byte now.
}

void take_unpeekable_pipe_byte(key_bytes& keys)
{
    unsigned char byte = 0;
    pipe_byte got = take_pipe_byte(&byte);
    if (got == pipe_byte::byte)
        keys.push(byte);
    else if (got == pipe_byte::ended)
        the.input_has_ended = true;
}

// --- Clock -------------------------------------------------------------------

// Hundred-nanosecond units since 1601; its fraction of a second is that of
// the local time of day too.
int64_t nanoseconds_into_second()
{
    FILETIME now;
    the.time_of_day(&now);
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

// --- The console operations and primitives ------------------------------------

void console_start()
{
    open_screen();
    open_stdout();
    open_keyboard();
    SetConsoleCtrlHandler(on_console_event, TRUE);
    QueryPerformanceFrequency(&the.counter_frequency);
    // Through void (*)(void), which converts to any function type without a
    // warning.
    FARPROC precise = GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetSystemTimePreciseAsFileTime");
    if (precise)
        the.time_of_day = reinterpret_cast<time_function>(reinterpret_cast<void (*)(void)>(precise));
    // Sleep to the millisecond rather than to the 15.6 ms system tick.
    timeBeginPeriod(1);
}

void clear_screen()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!the.screen_is_console || !GetConsoleScreenBufferInfo(the.screen, &info))
        return;
    const SMALL_RECT& window = info.srWindow;
    DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
    WORD attributes = console_attributes(current_colours.attribute);
    for (SHORT row = window.Top; row <= window.Bottom; ++row) {
        COORD start = {window.Left, row};
        DWORD done = 0;
        FillConsoleOutputCharacterA(the.screen, ' ', width, start, &done);
        FillConsoleOutputAttribute(the.screen, attributes, width, start, &done);
    }
    SetConsoleCursorPosition(the.screen, COORD{window.Left, window.Top});
}

void draw_text(const char* text, size_t length)
{
    apply_colours();
    write_out(the.screen, text, length);
}

void write_standard_output(const char* bytes, size_t length)
{
    write_out(the.output, bytes, length);
}

void take_waiting_keys(key_bytes& keys)
{
    if (!keys.empty() || the.input_has_ended)
        return;
    switch (the.kind) {
    case input_kind::console:
        take_console_keys(keys);
        break;
    case input_kind::pipe:
        read_pipe_byte(keys);
        break;
    case input_kind::unpeekable_pipe:
        take_unpeekable_pipe_byte(keys);
        break;
    case input_kind::file:
        read_one_byte(keys);
        break;
    case input_kind::none:
        break;
    }
}

// The end point from the time of day; the wait itself on the performance
// counter, which setting the clock does not move.
void pause_seconds(int16_t n)
{
    int64_t frequency = the.counter_frequency.QuadPart;
    int64_t length = pause_length_ns(nanoseconds_into_second(), n);
    int64_t deadline = counter_now() + length * frequency / nanoseconds_per_second;
    for (;;) {
        int64_t left = deadline - counter_now();
        if (left <= 0)
            return;
        int64_t milliseconds = left * 1000 / frequency;
        Sleep(static_cast<DWORD>(milliseconds > 1 ? milliseconds - 1 : 1));
    }
}

void restore_console()
{
    if (the.mode_saved)
        SetConsoleMode(the.input, the.saved_mode);
    if (the.screen_is_console)
        SetConsoleTextAttribute(the.screen, the.attributes_at_start);
}

void exit_process(int16_t status)
{
    timeEndPeriod(1);
    ExitProcess(static_cast<UINT>(status & 0xFF));
}
