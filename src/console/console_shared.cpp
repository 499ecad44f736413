// The console operations that are the same on every platform, over the
// primitives of console_state.h.
#include "console.h"

#include "attribute.h"
#include "console_state.h"
#include "format.h"

namespace {

char standard_output_buffer[line_output::buffer_size];

}  // namespace

console_colours current_colours = {0x07, true, true};
line_output standard_output = {write_standard_output, true, standard_output_buffer, 0};

namespace {

key_bytes keys;

// Formats the text and hands it on; the launcher's texts fit in 256 bytes.
void print_formatted(void (*hand_on)(const char* text, size_t length), const char* format, va_list arguments)
{
    char text[256];
    hand_on(text, format_into(text, sizeof text, format, arguments));
}

void print_standard_output(const char* text, size_t length)
{
    standard_output.print(text, length);
}

}  // namespace

void set_foreground(int16_t colour)
{
    current_colours.attribute = with_foreground(current_colours.attribute, colour);
    current_colours.foreground_is_initial = false;
}

void set_background(int16_t colour)
{
    current_colours.attribute = with_background(current_colours.attribute, colour);
    current_colours.background_is_initial = false;
}

void console_print(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    print_formatted(draw_text, format, arguments);
    va_end(arguments);
}

void stdout_print(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    print_formatted(print_standard_output, format, arguments);
    va_end(arguments);
}

int16_t key_waiting()
{
    take_waiting_keys(keys);
    return keys.empty() ? 0 : 1;
}

// Called only after key_waiting reported a byte, so it never waits.
int16_t read_key()
{
    return keys.empty() ? 0 : keys.pop();
}

// The console is put back before standard output is written out, so that
// a reader who never drains standard output cannot hold the terminal in
// the launcher's mode.
void terminate(int16_t status)
{
    restore_console();
    standard_output.flush();
    exit_process(status);
}
