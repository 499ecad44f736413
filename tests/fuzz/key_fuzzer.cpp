// Fuzzes the reading of a terminal's keys: whatever the bytes and however
// they arrive, no SPACE and no CR is made up but by a key that names it
// (ESC O M, kitty's CSI 32 u and CSI 13 u, xterm's CSI 27 ; m ; 32 ~),
// only a mouse report (ESC [ M and three bytes) or a string (ESC ] and the
// like) takes one in, and a complete key of any other kind never holds a
// SPACE or a CR.
//
// And the operator's rule: a SPACE that arrived on its own, apart from the
// bytes before and after it, is always handed on, as a key of its own, and
// within as many checks as there were bytes before it still unread when it
// came (each of them costs a check at most), in both pacings: timed, where
// several arrivals come before each check, and counted, where a check
// follows each arrival, or several.
//
// The input's first byte sets the pacing and how arrivals come; in the
// rest, a byte FF marks a gap between two arrivals and is no byte of the
// keys (FF is no byte of any key either).
#include "key_grammar.h"
#include "key_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr unsigned char gap = 0xFF;

std::string queue;
std::vector<bool> came_apart;
size_t queue_read = 0;

int next_waiting_byte(bool joined)
{
    if (queue_read == queue.size() || (joined && came_apart[queue_read]))
        return -1;
    return static_cast<unsigned char>(queue[queue_read++]);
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

// The keys' bytes, cut into arrivals at each gap mark.
std::vector<std::string> arrivals_of(const uint8_t* data, size_t size)
{
    std::vector<std::string> arrivals(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == gap) {
            if (!arrivals.back().empty())
                arrivals.emplace_back();
        } else {
            arrivals.back() += static_cast<char>(data[i]);
        }
    }
    if (arrivals.back().empty())
        arrivals.pop_back();
    return arrivals;
}

// What a lone SPACE must see: where it lies in the queue, and by which
// check it must have been handed on.
struct lone_space {
    size_t position;
    size_t due = 0;
    bool handed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    bool timed = data[0] & 1;
    size_t per_step = (data[0] >> 1) % 4 + 1;  // timed: arrivals a check; counted: checks an arrival
    std::vector<std::string> arrivals = arrivals_of(data + 1, size - 1);
    std::string input;
    for (const std::string& arrival : arrivals)
        input += arrival;
    check_decoding(reinterpret_cast<const unsigned char*>(input.data()), input.size());

    queue.clear();
    came_apart.clear();
    queue_read = 0;
    std::vector<lone_space> lone;
    key_reader reader;
    std::string handed_on;
    size_t next_arrival = 0, checks = 0;
    while (next_arrival < arrivals.size() || queue_read < queue.size() || reader.count > 0) {
        size_t coming = timed ? per_step : (checks % per_step == 0 ? 1 : 0);
        for (; coming > 0 && next_arrival < arrivals.size(); --coming, ++next_arrival) {
            const std::string& arrival = arrivals[next_arrival];
            if (arrival == " ")
                lone.push_back({queue.size(), checks + (queue.size() - queue_read) + reader.count + 1});
            for (size_t i = 0; i < arrival.size(); ++i)
                came_apart.push_back(i == 0);
            queue += arrival;
        }
        size_t read_before = queue_read;
        unsigned char bytes[2];
        size_t count = reader.next_key(bytes, next_waiting_byte);
        if (count > 2 || reader.count > sizeof reader.held)
            abort();
        handed_on.append(reinterpret_cast<const char*>(bytes), count);
        ++checks;
        for (lone_space& space : lone) {
            if (space.handed || space.position >= queue_read)
                continue;
            // Read at this check: it must be all the check handed on.
            if (space.position < read_before || count != 1 || bytes[0] != ' ' || checks > space.due)
                abort();
            space.handed = true;
        }
        if (checks > 2 * input.size() + arrivals.size() * per_step + 2)
            abort();  // held bytes that never come out
    }
    for (const lone_space& space : lone)
        if (!space.handed)
            abort();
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
