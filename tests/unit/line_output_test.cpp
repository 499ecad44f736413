/*
 * Drives line_output with a callback that appends what it is given to a shared list, so the tests
 * see both the bytes sent and how they were split into calls. The list and the output buffer are
 * globals used by both tests, which is why a test clears the list before it starts counting.
 * Unbuffered output is checked after each print, buffered output around flush.
 */
#include "line_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> writes;
char buffer[line_output::buffer_size];

void record_write(const char* bytes, size_t length)
{
    writes.emplace_back(bytes, length);
}

std::string line_breaks(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "\r\n";
    return text;
}

TEST(LineOutput, UnbufferedWritesEachLineBreakAtOnceAsCrLf)
{
    writes.clear();
    line_output out = {record_write, true, buffer, 0};
    out.print("\n", 1);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], "\r\n");
    out.print("a\nb", 3);
    EXPECT_EQ(writes, (std::vector<std::string>{"\r\n", "a", "\r\n", "b"}));
    out.flush();
    EXPECT_EQ(writes.size(), 4u) << "nothing is held back";
}

TEST(LineOutput, BufferedWritesFullBlocksOf512AndTheRestAtFlush)
{
    writes.clear();
    line_output out = {record_write, false, buffer, 0};
    for (int i = 0; i < 13; ++i)
        out.print("\n", 1);
    EXPECT_TRUE(writes.empty()) << "held until the end";
    out.flush();
    EXPECT_EQ(writes, std::vector<std::string>{line_breaks(13)});

    writes.clear();
    // 300 line breaks expand to 600 bytes: the 256th brings the buffer to 512 and sends it, and
    // the remaining 44, 88 bytes, wait for flush.
    for (int i = 0; i < 300; ++i)
        out.print("\n", 1);
    ASSERT_EQ(writes.size(), 1u) << "one block when 512 bytes are waiting";
    EXPECT_EQ(writes[0], line_breaks(256));
    out.flush();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1], line_breaks(44));
    out.flush();
    EXPECT_EQ(writes.size(), 2u) << "an empty buffer writes nothing";
}

}  // namespace
