// What each signal does to the terminal. A signal that ends the process
// puts the terminal back first and ends it by the same signal, so the
// caller sees 128+n and never a decision; Ctrl+Z leaves the terminal
// normal while stopped; a signal ignored at the start stays ignored.
#pragma once

void install_signal_handlers();
