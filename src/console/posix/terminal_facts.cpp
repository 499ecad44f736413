/*
 * Answers questions about a terminal by asking the kernel afresh at each call and comparing plain
 * values, keeping no state here.
 */
#include "terminal_facts.h"

#include "posix_console.h"

#include <poll.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

bool in_foreground(int fd)
{
    pid_t group = tcgetpgrp(fd);
    // A failed tcgetpgrp gives -1 and counts as foreground, so callers never wait for a terminal
    // without job control.
    return group < 0 || group == the.own_group;
}

bool is_controlling_terminal(int fd)
{
    return tcgetsid(fd) != -1;
}

bool has_hung_up(int fd)
{
    struct pollfd state = {fd, 0, 0};
    return poll(&state, 1, 0) == 1 && (state.revents & POLLHUP);
}

namespace {

// Eight control characters at a time: a byte-wise memcmp of them was the
// most of a hold's own work.
bool same_characters(const cc_t* a, const cc_t* b, size_t count)
{
    size_t at = 0;
    for (uint64_t x, y; at + sizeof x <= count; at += sizeof x) {
        // memcpy, since the arrays need not be aligned for a 64-bit read.
        memcpy(&x, a + at, sizeof x);
        memcpy(&y, b + at, sizeof y);
        if (x != y)
            return false;
    }
    for (; at < count; ++at)
        if (a[at] != b[at])
            return false;
    return true;
}

}  // namespace

bool same_mode(const struct termios& a, const struct termios& b)
{
    // The line speeds are not compared, so a change of speed alone still counts as the same mode.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag
        && a.c_lflag == b.c_lflag && same_characters(a.c_cc, b.c_cc, sizeof a.c_cc);
}
