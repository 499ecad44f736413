/*
 * Splits a command line in one pass, copying each argument into storage as a NUL-terminated string
 * and listing where it starts. put opens an argument at its first character and end_argument
 * closes it, so a separator with no argument open adds nothing.
 */
#include "command_line.h"

const char* text_after_program_name(const char* command_line)
{
    const char* at = command_line;
    if (*at == '"') {
        ++at;
        while (*at && *at != '"')
            ++at;
        return *at ? at + 1 : at;
    }
    while (*at && *at != ' ' && *at != '\t')
        ++at;
    return at;
}

namespace {

struct splitter {
    char* out;
    char* out_end;  // the last byte of storage, kept for a terminating NUL
    const char** arguments;
    int16_t room;
    int16_t count = 0;
    char* start = nullptr;  // of the argument in progress

    void put(char c)
    {
        if (!start)
            start = out;
        // Once storage is full, further characters are dropped; out never passes out_end, so the
        // NUL always fits.
        if (out < out_end)
            *out++ = c;
    }
    void end_argument()
    {
        if (!start)
            return;
        *out = '\0';
        if (out < out_end)
            ++out;
        if (count < room)
            arguments[count] = start;
        // Arguments beyond room are still counted, so the result can exceed the number listed.
        if (count < INT16_MAX)
            ++count;
        start = nullptr;
    }
};

}  // namespace

int16_t split_command_line(const char* text, char* storage, size_t storage_size,
                           const char** arguments, int16_t room)
{
    if (storage_size == 0)
        return 0;
    splitter split{storage, storage + storage_size - 1, arguments, room};
    bool quoted = false;
    for (const char* at = text; *at; ++at) {
        if (at[0] == '\\' && at[1] == '"') {
            split.put('"');
            ++at;
        } else if (*at == '"') {
            split.end_argument();
            quoted = !quoted;
        } else if (*at == '\r' || (!quoted && (*at == ' ' || *at == '\t'))) {
            split.end_argument();
        } else {
            split.put(*at);
        }
    }
    split.end_argument();
    // With a full list the null lands at index room, so arguments needs room + 1 entries.
    arguments[split.count < room ? split.count : room] = nullptr;
    return split.count;
}
