/*
 * Checks the translation of Windows key events into PC key bytes, and of console colour words into
 * PC attributes and back, from plain values without opening a console. Key rows pass through
 * bytes_of, which makes results of no, one or two bytes comparable as vectors. The loops use
 * EXPECT_EQ, so one wrong row does not hide the rows after it.
 */
#include "win32_translation.h"

#include <gtest/gtest.h>

#include <vector>

#include <windows.h>

namespace {

// The event lists key down, virtual key, modifier flags, character and, where the row needs it,
// scan code. Empty bytes mean that the event gives no input.
struct key_case {
    const char* name;
    console_key_event event;
    std::vector<int> bytes;
};

std::vector<int> bytes_of(const console_key_event& event)
{
    // Room for the longest result, a 0 and a code; only the first `count` bytes are set and
    // copied.
    unsigned char out[2];
    size_t count = key_event_bytes(event, out);
    return std::vector<int>(out, out + count);
}

constexpr uint32_t left_ctrl = LEFT_CTRL_PRESSED;
// Together with left_ctrl this is how Windows reports AltGr.
constexpr uint32_t right_alt = RIGHT_ALT_PRESSED;

// A plain character gives one byte, a table key gives 0 and then its code, and modifiers can
// change that code: left is 75, ctrl+left 115. Alt alone overrides the character: alt+X gives 0
// and the scan code 0x2D, while digits add 0x76 to theirs, so 0x02 becomes 0x78. Alt+D has scan
// code 0x20, the same value as a space, so its second byte is 0.
TEST(KeyEventBytes, CharactersAsTheyAreOtherKeysByThePcTable)
{
    const key_case cases[] = {
        {"ENTER", {true, VK_RETURN, 0, '\r'}, {13}},
        {"SPACE", {true, VK_SPACE, 0, ' '}, {32}},
        {"a letter", {true, 'A', SHIFT_PRESSED, 'A'}, {'A'}},
        {"a character above 127", {true, 0xDE, 0, 0xE4}, {0xE4}},
        {"up", {true, VK_UP, ENHANCED_KEY, 0}, {0, 72}},
        {"down", {true, VK_DOWN, 0, 0}, {0, 80}},
        {"left", {true, VK_LEFT, 0, 0}, {0, 75}},
        {"right", {true, VK_RIGHT, 0, 0}, {0, 77}},
        {"home", {true, VK_HOME, 0, 0}, {0, 71}},
        {"end", {true, VK_END, 0, 0}, {0, 79}},
        {"page up", {true, VK_PRIOR, 0, 0}, {0, 73}},
        {"page down", {true, VK_NEXT, 0, 0}, {0, 81}},
        {"insert", {true, VK_INSERT, 0, 0}, {0, 82}},
        {"delete", {true, VK_DELETE, ENHANCED_KEY, 0}, {0, 83}},
        {"F1", {true, VK_F1, 0, 0}, {0, 59}},
        {"F10", {true, VK_F10, 0, 0}, {0, 68}},
        {"F11", {true, VK_F11, 0, 0}, {0, 133}},
        {"F12", {true, VK_F12, 0, 0}, {0, 134}},
        {"shift+F2", {true, VK_F2, SHIFT_PRESSED, 0}, {0, 85}},
        {"ctrl+F3", {true, VK_F3, left_ctrl, 0}, {0, 96}},
        {"right ctrl+F3", {true, VK_F3, RIGHT_CTRL_PRESSED, 0}, {0, 96}},
        {"alt+F4", {true, VK_F4, LEFT_ALT_PRESSED, 0}, {0, 107}},
        {"ctrl+left", {true, VK_LEFT, left_ctrl, 0}, {0, 115}},
        {"ctrl+right", {true, VK_RIGHT, left_ctrl, 0}, {0, 116}},
        {"ctrl+end", {true, VK_END, left_ctrl, 0}, {0, 117}},
        {"ctrl+page down", {true, VK_NEXT, left_ctrl, 0}, {0, 118}},
        {"ctrl+home", {true, VK_HOME, left_ctrl, 0}, {0, 119}},
        {"ctrl+page up", {true, VK_PRIOR, left_ctrl, 0}, {0, 132}},
        {"shift+up has no code of its own", {true, VK_UP, SHIFT_PRESSED, 0}, {0, 72}},
        {"ctrl+= is not in the table", {true, VK_OEM_PLUS, left_ctrl, 0}, {}},
        {"ctrl+alt+D is not in the table", {true, 'D', left_ctrl | right_alt, 0}, {}},
        // Alt with a letter or a digit, and Shift+Tab, as the PC gives them;
        // AltGr (Ctrl with Alt) types its character
        {"alt+X", {true, 'X', LEFT_ALT_PRESSED, 'x', 0x2D}, {0, 0x2D}},
        {"right alt+Q", {true, 'Q', right_alt, 'q', 0x10}, {0, 0x10}},
        {"alt+1", {true, '1', LEFT_ALT_PRESSED, '1', 0x02}, {0, 0x78}},
        {"alt+0", {true, '0', LEFT_ALT_PRESSED, '0', 0x0B}, {0, 0x81}},
        {"alt+D is no SPACE", {true, 'D', LEFT_ALT_PRESSED, 'd', 0x20}, {0, 0}},
        {"altgr+Q types its character", {true, 'Q', left_ctrl | right_alt, '@', 0x10}, {'@'}},
        {"shift+tab", {true, VK_TAB, SHIFT_PRESSED, '\t', 0x0F}, {0, 15}},
        {"tab", {true, VK_TAB, 0, '\t', 0x0F}, {9}},
        {"a modifier alone", {true, VK_SHIFT, SHIFT_PRESSED, 0}, {}},
        {"caps lock", {true, VK_CAPITAL, 0, 0}, {}},
        {"a key release", {false, VK_RETURN, 0, '\r'}, {}},
        {"an arrow's release", {false, VK_UP, 0, 0}, {}},
    };
    // The name tells which row failed.
    for (const key_case& c : cases)
        EXPECT_EQ(bytes_of(c.event), c.bytes) << c.name;
}

struct attribute_case {
    uint16_t console;
    uint8_t initial;
};

// Only the low seven bits survive: 0x8000 | 0x8C loses its high byte, leaving 0x8C, and then the
// top bit, leaving 0x0C.
TEST(Attributes, StartFromTheConsolesColoursWithTheTopBitCleared)
{
    const attribute_case cases[] = {
        {0x07, 0x07},
        {0x1E, 0x1E},
        {0x9F, 0x1F},           // bright background: the PC's blink bit
        {0xFF, 0x7F},
        {0x4000 | 0x2A, 0x2A},  // reverse video and the like are not colours
        {0x8000 | 0x8C, 0x0C},
    };
    for (const attribute_case& c : cases)
        EXPECT_EQ(initial_attribute(c.console), c.initial) << std::hex << c.console;
}

TEST(Attributes, ShowTheByteWithoutItsBlinkBit)
{
    EXPECT_EQ(console_attributes(0x1E), 0x1E);
    // Bit 3 is the bright foreground, not blink, so it must stay.
    EXPECT_EQ(console_attributes(0x08), 0x08);
    EXPECT_EQ(console_attributes(0x9E), 0x1E);
    EXPECT_EQ(console_attributes(0x7F), 0x7F);
}

}  // namespace
