// The POSIX console's one state, shared by its files:
//
//   console_posix.cpp       the console operations, over the pieces below
//   terminal_ownership.cpp  holding the terminal: foreground and mode
//   terminal_lock.cpp       one countdown at a time on a terminal
//   signals.cpp             what each signal does to the terminal
//   screen.cpp              output to the terminal, colours, drawing again
//   keyboard.cpp            the keyboard's mode and its bytes
//   terminal_facts.cpp      who has the terminal, how modes compare
//   key_grammar.cpp, key_reader.cpp, typed_ahead.h, arrivals.h: keys from bytes
//   direct_calls.h          the system calls made without the C library
//
// Each file calls only those listed below it.
//
// The signal handlers read the fields marked "handlers" and write only the
// sig_atomic_t ones; everything else belongs to the main flow, which holds
// the signals while it changes the mode they put back. At the start the
// signals are held until the prompt's first write, and the handlers are
// installed behind it.
#pragma once

#include "arrivals.h"
#include "console_state.h"
#include "key_reader.h"
#include "typed_ahead.h"

#include <signal.h>
#include <stddef.h>
#include <sys/types.h>
#include <termios.h>

struct posix_console {
    // The screen: our own descriptor of /dev/tty, or standard error when
    // there is no controlling terminal. (handlers: screen_fd, screen_is_own,
    // takes_colour)
    int screen_fd = 2;
    bool screen_is_own = false;
    // Our own descriptor of standard output's (or input's) terminal, where
    // /dev/tty was no terminal: maybe not our controlling one.
    bool screen_reopened = false;
    bool takes_colour = false;
    // Our own screen descriptor is pointed at /dev/null by the continue
    // handler until the terminal is held again, so that a write begun just
    // before a stop cannot reach the terminal after a `bg`; `screen_spare`
    // is the terminal to point it back at, and `screen_parked` says it is
    // pointed away. (handlers: all three)
    volatile sig_atomic_t screen_spare = -1;
    volatile sig_atomic_t null_fd = -1;
    volatile sig_atomic_t screen_parked = 0;

    // Output for the screen not written yet. `prompt_shown` once a write
    // of it all went out; `ending` from the ending on: then stopped output
    // is started again rather than waited for.
    char pending[1024];
    size_t pending_length = 0;
    bool prompt_shown = false;
    bool ending = false;

    // Every text and line break drawn since the clear, to draw them again
    // when the terminal is taken back or resized; `drawn_complete` is false
    // if they did not fit.
    bool cleared = false;
    unsigned char drawn[512];
    size_t drawn_length = 0;
    bool drawn_complete = true;
    console_colours initial_colours = {0x07, true, true};

    // Where the cursor stands, counted from 1, on a screen of that size (0
    // when unknown); `wrap_pending` when a text ended in the last column.
    int rows = 0;
    int columns = 0;
    int cursor_row = 1;
    int cursor_column = 1;
    bool wrap_pending = false;
    // Set by the resize handler: the screen is to be drawn again.
    volatile sig_atomic_t resized = 0;

    // The colours the terminal was last sent. (handlers: colours_known)
    console_colours sent = {0x07, true, true};
    volatile sig_atomic_t colours_known = 0;

    // Standard output is the same terminal (or, without one, the same
    // stream) as the screen: its line breaks join the screen's output.
    bool stdout_reaches_screen = false;

    // The keyboard: standard input. (handlers: mode_saved, saved_mode,
    // own_mode, typed)
    bool input_is_terminal = false;
    bool input_has_ended = false;
    // The keyboard or the screen has hung up. A hang-up ends qelt as
    // SIGHUP would, unless SIGHUP was ignored at the start (as the handlers
    // are installed, it is known): then the input has ended.
    bool hung_up = false;
    bool hangup_ignored = false;
    // A keyboard that is our controlling terminal gets job control and
    // its signal keys; any other terminal's signal keys are read as keys.
    bool keyboard_is_controlling = false;
    bool reads_signal_keys = false;
    volatile sig_atomic_t mode_saved = 0;
    struct termios saved_mode;  // the mode to put back
    struct termios own_mode;    // ours, made from saved_mode
    typed_ahead typed;
    key_reader keys;
    // When the keys came, as far as we saw them come, and the epoll
    // descriptor that watches for them while we pause (-1 not opened yet,
    // -2 not to be had).
    arrival_log arrivals;
    int watch_fd = -1;
    // Bytes that had come in under our own mode when a stop took the
    // terminal away. (handlers write it)
    volatile sig_atomic_t queued_under_own_mode = 0;

    // The descriptor that holds the terminal's lock (terminal_lock.h):
    // standard input, or one of our own where that cannot be written; -1
    // where there is none.
    int lock_fd = 0;

    // Our parent when we started: the one who acts on the decision.
    // (handlers: parent)
    pid_t parent = 0;

    // The signal mask we were started with, held back until the handlers
    // are in place.
    sigset_t caller_mask;
    bool handlers_installed = false;

    // Holding the terminal. Our process group, which no one can change once
    // we run (handlers: own_group), and the terminal whose foreground it must
    // be: the keyboard when it is our controlling terminal, else the
    // screen's /dev/tty, else none (-1). Out of the foreground we wait
    // stopped, unless SIGTTOU was ignored or blocked at start.
    pid_t own_group = 0;
    int job_terminal = -1;
    bool may_wait_stopped = true;
    bool hold_due = false;  // a pause has passed since the last hold
    // The last hold found us in the foreground of the terminal the screen is
    // on, and since then nothing has waited: the screen's next write needs
    // no look of its own (a stop since then shows in `away`).
    bool foreground_seen = false;
    unsigned checks_since_hold = 0;
    // Set by the stop and continue handlers: someone else may have had the
    // terminal, and drawn on the screen. (handlers write it)
    volatile sig_atomic_t away = 0;
};

extern posix_console the;
