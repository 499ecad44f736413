// Keys typed ahead on a terminal. The bytes waiting when the terminal was
// switched to the launcher's mode came in under the mode before, and if
// that one turned CR into LF (ICRNL), an LF among exactly those bytes was
// an ENTER. When the launcher takes the terminal back after a stop, the
// bytes at the head of the queue had come in under its own mode before the
// stop and stay as they are. Bytes that come in later are taken as they are.
#pragma once

struct typed_ahead {
    long as_typed = 0;    // bytes at the head of the queue, taken as they are
    long translated = 0;  // then bytes that came in under the mode before
    bool lf_was_cr = false;

    // The terminal was switched with `waiting` bytes in its input queue, of
    // which the first `queued_under_own_mode` had come in under the launcher's
    // own mode.
    void switched(long waiting, bool caller_turned_cr_into_lf, long queued_under_own_mode = 0)
    {
        if (waiting < 0)
            waiting = 0;
        as_typed = queued_under_own_mode < 0 ? 0 : queued_under_own_mode < waiting ? queued_under_own_mode : waiting;
        translated = waiting - as_typed;
        lf_was_cr = caller_turned_cr_into_lf;
    }

    // The byte as the key gave it.
    unsigned char take(unsigned char byte)
    {
        if (as_typed > 0) {
            --as_typed;
            return byte;
        }
        if (translated == 0)
            return byte;
        --translated;
        return byte == '\n' && lf_was_cr ? '\r' : byte;
    }
};
