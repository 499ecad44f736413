// A test console: a model of the 16-colour text screen (cells with
// attributes, a cursor that wraps at the right edge and scrolls at the
// bottom), a scripted keyboard, recorded pauses and a log of every call.
// Formatting and standard output go through the console's real code
// (format_into, line_output), so their CR LF and buffering are what is
// tested; a CR on the screen moves the cursor to column 1, an LF down a row.
// terminate throws test_console::terminated, which ends a run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_console {

constexpr int rows = 25;

struct terminated {
    int16_t status;
};

// Thrown by read_key when no byte was waiting: the real one would block.
struct read_without_waiting_byte {};

struct cell {
    char character;
    uint8_t attribute;
};

// Where standard output leads.
enum class stdout_to { screen, file };

struct setup {
    int width = 80;
    uint8_t cell_under_cursor = 0x07;  // initial colours come from it
    stdout_to standard_output = stdout_to::screen;
};

// Blank screen in the initial colours, cursor at row 1, column 1, no keys.
void reset(const setup& how);

// The bytes become waiting just before the given key_waiting call (counted
// from 0, so 0 means typed ahead before the countdown).
void arrive_before_poll(long poll, const std::string& bytes);

// Runs the launcher's entry routine with these arguments after the program
// name (none: timed pacing); returns the exit status.
int16_t run(const std::vector<std::string>& arguments);

cell at(int row, int column);  // counted from 1
std::string row_text(int row);
int cursor_row();
int cursor_column();

// Each call as one entry: "clear", "fg 15", "bg 0", "print QELT ",
// "stdout \n", "pause 1", "poll N" (N successive key_waiting calls),
// "key 13", "terminate 0".
const std::vector<std::string>& log();
std::string stdout_bytes();  // what reached standard output when not the screen
long polls_made();
std::string unread_bytes();  // bytes that arrived and were never read

}  // namespace test_console
