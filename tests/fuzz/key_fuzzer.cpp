// Fuzzes the reading of a terminal's keys: whatever the bytes and however
// they arrive, no SPACE and no CR is made up but by a key that names it
// (ESC O M, kitty's CSI 32 u and CSI 13 u), only a mouse report (ESC [ M
// and three bytes) or a string (ESC ] and the like) takes one in, and a
// complete key of any other kind never holds a SPACE or a CR.
#include "key_grammar.h"
#include "key_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string queue;
size_t queue_read = 0;

int next_waiting_byte()
{
    return queue_read < queue.size() ? static_cast<unsigned char>(queue[queue_read++]) : -1;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

void check_decoding(const unsigned char* bytes, size_t size)
{
    terminal_key key = decode_key(bytes, size);
    if (key.state != key_state::complete)
        return;
    if (key.length > size || key.count > 2 || key.longest < key.length)
        abort();
    bool mouse_report = key.length == 6 && bytes[1] == '[' && bytes[2] == 'M';
    for (size_t i = 0; i < key.length && !mouse_report; ++i)
        if (bytes[i] == ' ' || bytes[i] == '\r')
            abort();
}

}  // namespace

// The first byte tells how many bytes arrive before each check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t chunk = data[0] % 16 + 1;
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    check_decoding(reinterpret_cast<const unsigned char*>(input.data()), input.size());

    queue.clear();
    queue_read = 0;
    key_reader reader;
    std::string handed_on;
    for (size_t arrived = 0, checks = 0; queue_read < input.size() || reader.count > 0; ++checks) {
        if (arrived < input.size()) {
            queue += input.substr(arrived, chunk);
            arrived += chunk;
        }
        unsigned char bytes[2];
        size_t count = reader.next_key(bytes, next_waiting_byte);
        if (count > 2 || reader.count > sizeof reader.held)
            abort();
        handed_on.append(reinterpret_cast<const char*>(bytes), count);
        if (checks > 2 * input.size() + 2)
            abort();  // held bytes that never come out
    }
    // What can swallow SPACE or CR, and what can name them.
    bool may_swallow = input.find("\033[M") != std::string::npos || input.find("\033]") != std::string::npos
        || input.find("\033P") != std::string::npos || input.find("\033X") != std::string::npos
        || input.find("\033^") != std::string::npos || input.find("\033_") != std::string::npos;
    size_t spaces = occurrences(input, " "), returns = occurrences(input, "\r");
    size_t handed_spaces = occurrences(handed_on, " "), enters = occurrences(handed_on, "\r");
    if (handed_spaces > spaces + occurrences(input, "32"))
        abort();
    if (enters > returns + occurrences(input, "\033OM") + occurrences(input, "13") + occurrences(input, "57414"))
        abort();
    if (!may_swallow && (handed_spaces < spaces || enters < returns))
        abort();
    return 0;
}
