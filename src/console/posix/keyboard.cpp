#include "keyboard.h"

#include "direct_calls.h"
#include "posix_console.h"
#include "signal_mask.h"
#include "terminal_facts.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/epoll.h>
#endif

namespace {

void apply_mode(const struct termios& mode)
{
    // TCSANOW keeps the keys typed ahead.
    while (tcsetattr(0, TCSANOW, &mode) != 0 && errno == EINTR) {
    }
}

bool is_signal_key(unsigned char byte, int which)
{
    cc_t key = the.saved_mode.c_cc[which];
    return key != _POSIX_VDISABLE && byte == key;
}

// On a terminal that is not our controlling terminal, its interrupt and
// quit keys reach us as bytes and act as those signals; one that was
// ignored at the start stays ignored.
void act_on_signal_key(unsigned char byte)
{
    if (is_signal_key(byte, VINTR))
        send_self(SIGINT);
    else if (is_signal_key(byte, VQUIT))
        send_self(SIGQUIT);
}

// Whether a byte can be read at once, from what a poll of the keyboard
// found. When none is waiting, which is nearly always, the poll is the one
// system call of a check, and a cheaper one than a read. A terminal that
// has hung up (its other side gone, or revoked) is noted as such: no key
// will ever come from it.
bool byte_waiting(bool* hung_up, const struct pollfd& ready)
{
    if (ready.revents == 0)
        return false;  // the poll failed, or nothing came
    *hung_up = ready.revents & (POLLHUP | POLLERR);
    if (the.input_is_terminal && (ready.revents & POLLHUP)) {
        the.hung_up = true;
        the.input_has_ended = true;
        return false;
    }
    if ((ready.revents & POLLNVAL) || (*hung_up && !(ready.revents & POLLIN))) {
        the.input_has_ended = true;
        return false;
    }
    return true;
}

// Reads one byte if one can be had at once; -1 if none.
int read_waiting_byte()
{
    bool hung_up = false;
    struct pollfd ready = {0, POLLIN, 0};
    if (poll_now(ready) <= 0 || !byte_waiting(&hung_up, ready))
        return -1;
    unsigned char byte = 0;
    ssize_t got = read(0, &byte, 1);
    if (got == 1) {
        the.arrivals.took_one();
        return byte;
    }
    // A terminal in our mode reads 0 bytes when none is waiting; a file or
    // pipe does so only at its end, and a terminal once it has hung up. A
    // terminal refuses a read (EIO) only while it is not ours. Any other
    // error but a passing one ends the input too.
    bool passing = got < 0
        && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || (errno == EIO && the.input_is_terminal));
    if ((got == 0 && (!the.input_is_terminal || hung_up)) || (got < 0 && !passing))
        the.input_has_ended = true;
    return -1;
}

int read_terminal_byte()
{
    int byte = read_waiting_byte();
    if (byte < 0)
        return byte;
    if (the.reads_signal_keys)
        act_on_signal_key(static_cast<unsigned char>(byte));
    return the.typed.take(static_cast<unsigned char>(byte));
}

int bytes_waiting()
{
    int waiting = 0;
    return ioctl(0, FIONREAD, &waiting) == 0 ? waiting : 0;
}

int64_t monotonic_ns()
{
    struct timespec now = {};
    read_clock(CLOCK_MONOTONIC, now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void note_arrivals()
{
    the.arrivals.saw_waiting(bytes_waiting(), monotonic_ns());
}

// Waits for a byte for as long as it would still count as having come
// together with the last one seen; true when one came.
bool wait_for_joined_byte()
{
    int64_t left = the.arrivals.together_for(monotonic_ns());
    if (left <= 0)
        return false;
    struct pollfd ready = {0, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>((left + 999999) / 1000000)) <= 0 || !(ready.revents & POLLIN))
        return false;
    note_arrivals();
    return true;
}

// The key reader's source: a byte that came together with the one before
// it only when asked for one.
int keyboard_byte(bool joined)
{
    if (!the.arrivals.next_seen())
        note_arrivals();
    if (joined && !the.arrivals.next_seen())
        wait_for_joined_byte();
    if (joined && !the.arrivals.next_joins())
        return -1;
    return read_terminal_byte();
}

}  // namespace

void open_keyboard()
{
    // Only a terminal can be the controlling one: then one question answers both.
    the.keyboard_is_controlling = is_controlling_terminal(0);
    the.input_is_terminal = the.keyboard_is_controlling || isatty(0) == 1;
}

struct termios own_mode_from(const struct termios& mode)
{
    struct termios own = mode;
    own.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // Another terminal's signal keys would signal its own session, never
    // us: they are read as keys instead.
    if (!the.keyboard_is_controlling)
        own.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    // ENTER must arrive as 13 and LF stay 10; Ctrl+S and Ctrl+Q are keys
    // like any other, not flow control that would freeze the countdown; and
    // every byte arrives whole, so that no character beyond ASCII loses its
    // top bit and becomes SPACE (A0) or ENTER (8D).
    own.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | INPCK | PARMRK);
    // Ctrl+Z, Ctrl+C and Ctrl+\ keep the keys typed before them: a SPACE
    // typed just before a suspend is still there after `fg`, and after an
    // ending signal it is the next program's.
    own.c_lflag |= NOFLSH;
    // A read returns at once, with a byte or without.
    own.c_cc[VMIN] = 0;
    own.c_cc[VTIME] = 0;
    return own;
}

bool is_own_mode(const struct termios& mode)
{
    return same_mode(mode, own_mode_from(mode));
}

namespace {

// Our mode on the terminal, with the bytes waiting there taken as they came
// in under `found`. The handlers must never see half of a new mode to put
// back (at the start the signals are held anyway). SIGTTOU stays open:
// should the terminal go to another job just now, it stops us rather than
// let our mode through.
void switch_to_own_mode(const struct termios& found, bool caller_mode)
{
    sigset_t before;
    if (the.handlers_installed)
        block_signals(true, &before);
    if (caller_mode) {
        the.saved_mode = found;
        the.own_mode = own_mode_from(found);
        the.mode_saved = 1;
        the.reads_signal_keys = !the.keyboard_is_controlling && (found.c_lflag & ISIG);
    }
    apply_mode(the.own_mode);
    bool turned_cr_into_lf = (found.c_iflag & ICRNL) && !(found.c_iflag & (INLCR | IGNCR));
    int waiting = bytes_waiting();
    the.typed.switched(waiting, turned_cr_into_lf, the.queued_under_own_mode);
    if (waiting > 0)
        the.arrivals.saw_waiting(waiting, monotonic_ns());
    the.queued_under_own_mode = 0;
    if (the.handlers_installed)
        set_signal_mask(before);
}

// The terminal still has the mode we gave it. Safe in a signal handler.
bool still_in_own_mode()
{
    struct termios mode = {};
    return tcgetattr(0, &mode) == 0 && same_mode(mode, the.own_mode);
}

}  // namespace

void take_keyboard(const struct termios& found)
{
    switch_to_own_mode(found, true);
}

void retake_keyboard(const struct termios& found)
{
    switch_to_own_mode(found, false);
}

void leave_keyboard(bool foreground_seen)
{
    if (the.mode_saved && (foreground_seen || in_foreground(0)))
        tcsetattr(0, TCSANOW, &the.saved_mode);
}

// With SIGTTOU held, the terminal lets a process outside its foreground
// change its mode.
void leave_keyboard_if_still_ours()
{
    if (!the.mode_saved)
        return;
    sigset_t before;
    block_signals(false, &before);
    if (still_in_own_mode())
        tcsetattr(0, TCSANOW, &the.saved_mode);
    set_signal_mask(before);
}

#if defined(__linux__) && defined(TIOCSTI)
namespace {

// The terminal lets us insert input (TIOCSTI): a null byte address is
// refused for being one only once everything else would be allowed.
bool may_insert_input()
{
    return ioctl(0, TIOCSTI, nullptr) == -1 && errno == EFAULT;
}

}  // namespace

// What waits in the queue is read out first and inserted again behind the
// held bytes, which keeps the order. The insertion runs in our mode
// without its signal keys, so that every byte goes in as it is.
void give_back_read_ahead()
{
    if (!the.input_is_terminal || the.keys.count == 0 || !in_foreground(0) || !may_insert_input())
        return;
    unsigned char bytes[sizeof the.keys.held + 4096];
    size_t count = the.keys.count;
    memcpy(bytes, the.keys.held, count);
    the.keys.count = 0;
    for (ssize_t got; count < sizeof bytes && (got = read(0, bytes + count, sizeof bytes - count)) > 0;)
        count += static_cast<size_t>(got);
    struct termios inserting = the.own_mode;
    inserting.c_lflag &= ~static_cast<tcflag_t>(ISIG | IEXTEN);
    apply_mode(inserting);
    for (size_t i = 0; i < count; ++i)
        if (ioctl(0, TIOCSTI, bytes + i) != 0)
            break;
}
#else
void give_back_read_ahead() {}
#endif

void note_stop()
{
    if (the.mode_saved && still_in_own_mode())
        the.queued_under_own_mode = bytes_waiting();
}

void take_key(key_bytes& keys)
{
    if (!the.input_is_terminal) {
        int byte = read_waiting_byte();
        if (byte >= 0)
            keys.push(static_cast<unsigned char>(byte));
        return;
    }
    // The look of nearly every check, made here in full: a key cut short
    // or a sequence being skipped is read on without one.
    if (the.keys.count == 0 && !the.keys.skipping && !the.keys.in_string) {
        struct pollfd ready = {0, POLLIN, 0};
        if (poll_now(ready) == 0)
            return;
        bool hung_up = false;
        if (!byte_waiting(&hung_up, ready))
            return;
    }
    unsigned char key[2];
    size_t count = the.keys.next_key(key, keyboard_byte);
    for (size_t i = 0; i < count; ++i)
        keys.push(key[i]);
}

#if defined(__linux__)
// Edge-triggered, the watch wakes each time bytes arrive, however many
// wait unread already; a keyboard that cannot be watched (not a terminal,
// no epoll) is left to the caller's plain wait.
bool watch_keyboard_until(const struct timespec& deadline)
{
    if (!the.input_is_terminal || the.input_has_ended || the.watch_fd == -2)
        return true;
    if (the.watch_fd == -1) {
        int watch = new_watch();
        struct epoll_event wanted = {};
        wanted.events = EPOLLIN | EPOLLET;
        if (watch < 0 || watch_for(watch, 0, wanted) != 0) {
            if (watch >= 0)
                close(watch);
            the.watch_fd = -2;
            return true;
        }
        the.watch_fd = watch;
    }
    const int64_t end = static_cast<int64_t>(deadline.tv_sec) * 1000000000 + deadline.tv_nsec;
    for (;;) {
        // It wakes a millisecond before the deadline at the latest; the
        // caller's sleep keeps the exact end.
        int64_t left_ms = (end - monotonic_ns()) / 1000000 - 1;
        if (left_ms <= 0)
            return true;
        struct epoll_event event = {};
        int woken = wait_on_watch(the.watch_fd, event, static_cast<int>(left_ms));
        if (woken < 0)
            return woken != -EINTR;
        if (woken == 0 || (event.events & (EPOLLHUP | EPOLLERR)))
            return true;
        note_arrivals();
    }
}
#else
bool watch_keyboard_until(const struct timespec&)
{
    return true;
}
#endif
