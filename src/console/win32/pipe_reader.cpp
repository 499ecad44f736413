#include "pipe_reader.h"

namespace {

enum : LONG { reading, ready, ended };

struct pipe_reader {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE wanted = nullptr;    // set when the next bytes are to be read
    HANDLE finished = nullptr;  // set when a read has ended
    volatile LONG state = reading;
    unsigned char bytes[512];
    DWORD count = 0;  // read by the thread, when ready
    DWORD taken = 0;  // of them, taken by the looks
};

pipe_reader reader;

DWORD WINAPI read_bytes(void*)
{
    for (;;) {
        WaitForSingleObject(reader.wanted, INFINITE);
        DWORD got = 0;
        bool read = ReadFile(reader.pipe, reader.bytes, sizeof reader.bytes, &got, nullptr) && got > 0;
        reader.count = got;
        InterlockedExchange(&reader.state, read ? ready : ended);
        SetEvent(reader.finished);
        if (!read)
            return 0;
    }
}

}  // namespace

void start_pipe_reader(HANDLE pipe)
{
    reader.pipe = pipe;
    reader.wanted = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    reader.finished = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = reader.wanted && reader.finished
        ? CreateThread(nullptr, 64 * 1024, read_bytes, nullptr, 0, nullptr)
        : nullptr;
    if (!thread) {
        reader.state = ended;  // no thread, no byte: the input has ended for us
        return;
    }
    CloseHandle(thread);
    WaitForSingleObject(reader.finished, 50);
}

pipe_byte take_pipe_byte(unsigned char* byte)
{
    switch (InterlockedCompareExchange(&reader.state, ready, ready)) {
    case ready:
        *byte = reader.bytes[reader.taken++];
        if (reader.taken == reader.count) {
            reader.taken = 0;
            InterlockedExchange(&reader.state, reading);
            SetEvent(reader.wanted);
        }
        return pipe_byte::byte;
    case ended:
        return pipe_byte::ended;
    default:
        return pipe_byte::none;
    }
}
