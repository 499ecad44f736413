// Keys typed ahead on a terminal: the bytes that were waiting when the
// terminal was switched to the launcher's mode came in under the mode
// before, and if that one turned CR into LF (ICRNL), an LF among exactly
// those bytes was an ENTER. Bytes that come in later are taken as they are.
#pragma once

struct typed_ahead {
    long left = 0;
    bool lf_was_cr = false;

    // The terminal was switched with `waiting` bytes in its input queue.
    void switched(long waiting, bool caller_turned_cr_into_lf)
    {
        left = waiting > 0 ? waiting : 0;
        lf_was_cr = caller_turned_cr_into_lf;
    }

    // The byte as the key gave it.
    unsigned char take(unsigned char byte)
    {
        if (left == 0)
            return byte;
        --left;
        return byte == '\n' && lf_was_cr ? '\r' : byte;
    }
};
