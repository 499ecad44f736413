// Fuzzes the reading of a terminal's keys: whatever the bytes and however
// they arrive, no SPACE and no CR is ever taken into a sequence or made up,
// the only ENTER that appears from nothing is the keypad's (ESC O M), and a
// complete key never holds a SPACE or a CR.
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
    if (key.length > size || key.count > 2)
        abort();
    for (size_t i = 0; i < key.length; ++i)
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
    size_t spaces = occurrences(input, " "), returns = occurrences(input, "\r");
    if (occurrences(handed_on, " ") != spaces)
        abort();
    size_t enters = occurrences(handed_on, "\r");
    if (enters < returns || enters > returns + occurrences(input, "\033OM"))
        abort();
    return 0;
}
