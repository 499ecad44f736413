// When the bytes in a terminal's input queue arrived, as far as qelt saw
// them arrive: which of them came apart from the byte before them. A
// terminal sends a key's sequence, a mouse report or a reply in one
// write, and over a slow link (9600 baud, a busy ssh) a byte a millisecond
// or in a few pieces; an operator's keys, even a held key's repeat, come
// tens of milliseconds apart. Bytes are taken as one event only when each
// came within `together_ns` of the one before it.
//
// qelt sees bytes arrive without reading them (FIONREAD), while it pauses
// and at its looks, so that what it does not read stays for the next
// program. Bytes waiting when it took the terminal were typed ahead: their
// times are unknown, and they count as having come together.
#pragma once

#include <stdint.h>

struct arrival_log {
    static constexpr int64_t together_ns = 10 * 1000 * 1000;

    uint64_t read = 0;      // bytes read from the queue so far
    uint64_t observed = 0;  // bytes seen in the queue so far, read or not
    // When the last of them was seen come: at the start, long enough before
    // any time the monotonic clock gives that the first byte seen comes apart.
    int64_t last_arrival = -together_ns - 1;
    // Bit p % 4096: byte p came apart from the byte before it. A terminal's
    // queue holds fewer than 4096 bytes, so no two bytes waiting share a bit.
    unsigned char apart[512] = {};

    // `waiting` bytes are in the queue now (monotonic `now`, in ns).
    void saw_waiting(long waiting, int64_t now)
    {
        uint64_t end = read + static_cast<uint64_t>(waiting < 0 ? 0 : waiting);
        if (end < observed) {
            // Someone else flushed or read the queue: what follows is new.
            for (uint64_t p = end; p < observed; ++p)
                mark(p, false);
            observed = end;
        }
        if (end == observed)
            return;
        mark(observed, now - last_arrival > together_ns);
        observed = end;
        last_arrival = now;
    }

    // The next byte to read has been seen, and came together with the one
    // read before it.
    bool next_joins() const { return read < observed && !is_apart(read); }
    bool next_seen() const { return read < observed; }

    // One byte was read from the queue.
    void took_one()
    {
        if (read < observed)
            mark(read, false);
        else
            observed = read + 1;
        ++read;
    }

    // How long a byte that is still to come would count as having come
    // together with the last one seen; 0 or less when it no longer would.
    int64_t together_for(int64_t now) const { return last_arrival + together_ns - now; }

private:
    bool is_apart(uint64_t p) const { return apart[(p % 4096) / 8] & (1u << (p % 8)); }
    void mark(uint64_t p, bool is)
    {
        unsigned char bit = static_cast<unsigned char>(1u << (p % 8));
        if (is)
            apart[(p % 4096) / 8] |= bit;
        else
            apart[(p % 4096) / 8] &= static_cast<unsigned char>(~bit);
    }
};
