// The command line as one text, the way Windows hands it over, split into
// arguments.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The text behind the program's name: a name that starts with a double
// quote runs to the next one, any other to the first blank or tab.
const char* text_after_program_name(const char* command_line);

// Splits text at runs of spaces, tabs and carriage returns. A double quote
// switches quoting on and off, belongs to no argument and ends the argument
// in progress; inside quotes, spaces and tabs belong to the argument. A
// backslash directly before a double quote stands for a double quote. An
// empty pair of quotes gives no argument, so no argument is ever empty.
//
// The arguments are copied into storage (2 * strlen(text) + 2 bytes always
// suffice); at most `room` of them are listed in arguments, followed by a
// null entry. Returns how many there are, at most INT16_MAX.
int16_t split_command_line(const char* text, char* storage, size_t storage_size,
                           const char** arguments, int16_t room);
