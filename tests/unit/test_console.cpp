/*
 * Implements the launcher's console functions on one in-memory state, `the`, so that a test can
 * run launcher_entry in its own process and inspect what it did. Output calls are logged and then
 * change the cells, the cursor or the colours; key_waiting moves scripted arrivals into a queue
 * that read_key empties. A test calls reset first, because the grid has no cells until then,
 * scripts its keys, calls run and reads the results. They stay readable until the next reset.
 */
#include "test_console.h"

#include "attribute.h"
#include "console.h"
#include "format.h"
#include "launcher.h"
#include "line_output.h"

#include <cstdarg>
#include <deque>
#include <utility>

namespace test_console {
namespace {

struct state {
    setup how;
    std::vector<cell> screen;
    int row = 1, column = 1;
    uint8_t attribute = 0x07;
    // Poll number and bytes. Entries stay here after delivery; comparing with polls tells which
    // are still to come.
    std::vector<std::pair<long, std::string>> arrivals;
    std::deque<char> waiting;
    long polls = 0;
    std::vector<std::string> calls;
    std::string stdout_text;
    line_output standard_output;
    char standard_output_buffer[line_output::buffer_size];
};

state the;

void record(const std::string& call)
{
    the.calls.push_back(call);
}

// Row by row, both counted from 1: at width 80, row 2, column 3 is index 82. The range is not
// checked.
cell& cell_at(int row, int column)
{
    return the.screen[static_cast<size_t>((row - 1) * the.how.width + (column - 1))];
}

void scroll_up()
{
    // Top row first, so that each row is copied before it is overwritten.
    for (int row = 1; row < rows; ++row)
        for (int column = 1; column <= the.how.width; ++column)
            cell_at(row, column) = cell_at(row + 1, column);
    for (int column = 1; column <= the.how.width; ++column)
        cell_at(rows, column) = {' ', the.attribute};
}

void next_row()
{
    the.column = 1;
    if (++the.row > rows) {
        scroll_up();
        the.row = rows;
    }
}

// Wraps as soon as the last column is filled, so a character in the bottom right cell scrolls the
// screen at once.
void draw(char character)
{
    cell_at(the.row, the.column) = {character, the.attribute};
    if (++the.column > the.how.width)
        next_row();
}

std::string formatted(const char* format, va_list arguments)
{
    char text[1024];
    size_t length = format_into(text, sizeof text, format, arguments);
    return std::string(text, length);
}

// Standard output on the screen, as a terminal takes it: CR to column 1,
// LF a row down (scrolling at the bottom).
void write_to_screen(const char* bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] == '\r') {
            the.column = 1;
        } else if (bytes[i] == '\n') {
            // next_row goes to column 1, but LF alone keeps the column: from row 3, column 5 to
            // row 4, column 5.
            int column = the.column;
            next_row();
            the.column = column;
        } else {
            draw(bytes[i]);
        }
    }
}

void write_to_file(const char* bytes, size_t length)
{
    the.stdout_text.append(bytes, length);
}

}  // namespace

void reset(const setup& how)
{
    // Must come first: it wipes everything, including the output binding made below.
    the = state();
    the.how = how;
    // Drops the top bit, so 0x9F starts as 0x1F.
    the.attribute = how.cell_under_cursor & 0x7F;
    the.screen.assign(static_cast<size_t>(rows * how.width), cell{' ', the.attribute});
    bool to_screen = how.standard_output == stdout_to::screen;
    the.standard_output = {to_screen ? write_to_screen : write_to_file, to_screen, the.standard_output_buffer, 0};
}

void arrive_before_poll(long poll, const std::string& bytes)
{
    the.arrivals.emplace_back(poll, bytes);
}

int16_t run(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv{"qelt"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    // The closing null pointer is not counted: one argument gives three entries and a count of 2.
    argv.push_back(nullptr);
    try {
        launcher_entry(static_cast<int16_t>(argv.size() - 1), argv.data());
    } catch (const terminated& ending) {
        return ending.status;
    }
}

cell at(int row, int column)
{
    return cell_at(row, column);
}

std::string row_text(int row)
{
    std::string text;
    for (int column = 1; column <= the.how.width; ++column)
        text += cell_at(row, column).character;
    return text;
}

int cursor_row()
{
    return the.row;
}

int cursor_column()
{
    return the.column;
}

const std::vector<std::string>& log()
{
    return the.calls;
}

std::string stdout_bytes()
{
    return the.stdout_text;
}

long polls_made()
{
    return the.polls;
}

std::string unread_bytes()
{
    std::string bytes(the.waiting.begin(), the.waiting.end());
    // After three polls, numbers 0 to 2 have been delivered, so arrivals from 3 on are added.
    for (const auto& arrival : the.arrivals)
        if (arrival.first >= the.polls)
            bytes += arrival.second;
    return bytes;
}

}  // namespace test_console

using test_console::the;

void clear_screen()
{
    test_console::record("clear");
    for (test_console::cell& each : the.screen)
        each = {' ', the.attribute};
    the.row = the.column = 1;
}

void set_foreground(int16_t colour)
{
    test_console::record("fg " + std::to_string(colour));
    the.attribute = with_foreground(the.attribute, colour);
}

void set_background(int16_t colour)
{
    test_console::record("bg " + std::to_string(colour));
    the.attribute = with_background(the.attribute, colour);
}

// Draws straight into the cells, past standard_output; a control character would fill a cell, not
// move the cursor.
void console_print(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = test_console::formatted(format, arguments);
    va_end(arguments);
    test_console::record("print " + text);
    for (char character : text)
        test_console::draw(character);
}

void stdout_print(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = test_console::formatted(format, arguments);
    va_end(arguments);
    test_console::record("stdout " + text);
    the.standard_output.print(text.data(), text.size());
}

int16_t key_waiting()
{
    // Delivery precedes the increment, so bytes set for poll 0 are seen by the first call.
    for (const auto& arrival : the.arrivals)
        if (arrival.first == the.polls)
            the.waiting.insert(the.waiting.end(), arrival.second.begin(), arrival.second.end());
    ++the.polls;
    // Extends a run of polls in place, "poll 4" to "poll 5"; another logged call in between starts
    // a new "poll 1".
    if (!the.calls.empty() && the.calls.back().rfind("poll ", 0) == 0)
        the.calls.back() = "poll " + std::to_string(std::stol(the.calls.back().substr(5)) + 1);
    else
        test_console::record("poll 1");
    return the.waiting.empty() ? 0 : 1;
}

int16_t read_key()
{
    if (the.waiting.empty())
        throw test_console::read_without_waiting_byte{};
    // Unsigned, so byte 0xE4 is returned as 228 and not as a negative number.
    unsigned char byte = static_cast<unsigned char>(the.waiting.front());
    the.waiting.pop_front();
    test_console::record("key " + std::to_string(byte));
    return byte;
}

void pause_seconds(int16_t n)
{
    test_console::record("pause " + std::to_string(n));
}

void terminate(int16_t status)
{
    test_console::record("terminate " + std::to_string(status));
    // Before the throw, so that output still buffered reaches the screen or stdout_text.
    the.standard_output.flush();
    throw test_console::terminated{status};
}

void console_start() {}
