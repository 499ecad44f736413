// A pipe that cannot be peeked (wine's pipe from a Unix program: PeekNamedPipe
// fails there with ERROR_NOT_SUPPORTED, and a wait on it always succeeds).
// A thread of its own reads what the pipe holds, so that no look at the
// keyboard ever waits, and each look takes one byte of it. The thread reads
// again only once every byte it read was taken; at the start the bytes
// already in the pipe are given a moment to arrive, so that keys typed
// ahead count from the first look on.
#pragma once

#include <windows.h>

enum class pipe_byte { none, byte, ended };

// Starts reading the pipe.
void start_pipe_reader(HANDLE pipe);

// The next byte read from the pipe, if there is one.
pipe_byte take_pipe_byte(unsigned char* byte);
