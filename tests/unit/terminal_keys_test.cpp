/*
 * Checks the translation of terminal escape sequences into the two-byte codes of PC keys, a 0
 * followed by a key number, and the repair of ENTER keys typed ahead. Most tests feed a whole
 * string of waiting bytes through hand_on_key until none are left and compare what comes out. One
 * test asks match_key_sequence directly, because the difference between an incomplete and an
 * unknown sequence doesn't show in the bytes handed on. The last test covers typed_ahead, which
 * works on single bytes and keeps its state between calls.
 */
#include "terminal_keys.h"
#include "typed_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// All the bytes waiting at once, handed on key by key.
std::vector<int> handed_on(const std::string& waiting)
{
    // Held as int so that the tables can mix key numbers such as 133 with character literals.
    std::vector<int> bytes;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(waiting.data());
    size_t left = waiting.size();
    // Ends only if hand_on_key uses up at least one byte per call, even for input it doesn't
    // recognise.
    while (left > 0) {
        unsigned char key[2];
        size_t count = 0;
        // The bytes used and the bytes produced are separate counts: "\033[A" uses three and
        // produces two, while a lone escape uses one and produces one.
        size_t used = hand_on_key(at, left, key, &count);
        bytes.insert(bytes.end(), key, key + count);
        at += used;
        left -= used;
    }
    return bytes;
}

// Each byte by itself, as when no sequence is recognised.
std::vector<int> as_bytes(const std::string& waiting)
{
    // The characters go through plain char, whose sign depends on the platform, so this suits only
    // bytes below 128, as in the cases here.
    return std::vector<int>(waiting.begin(), waiting.end());
}

struct sequence_case {
    const char* name;
    std::string waiting;
    std::vector<int> bytes;
};

TEST(TerminalKeys, CompleteSequencesBecomeThePcsTwoBytes)
{
    // The number after the semicolon is 1 plus a sum of shift 1, alt 2, ctrl 4 and meta 8, so 6 is
    // ctrl+shift and 7 is ctrl+alt. F1 to F10 give 59 to 68 plain, from 84 with shift, from 94
    // with ctrl and from 104 with alt: ctrl+F5 is 94 + 4 = 98. Where a combination has no code,
    // the plain key's code is expected. In the rxvt forms a closing ^ stands for ctrl and $ for
    // shift.
    const sequence_case cases[] = {
        // xterm and those that follow it
        {"up", "\033[A", {0, 72}},
        {"down", "\033[B", {0, 80}},
        {"right", "\033[C", {0, 77}},
        {"left", "\033[D", {0, 75}},
        {"home", "\033[H", {0, 71}},
        {"end", "\033[F", {0, 79}},
        {"up, application mode", "\033OA", {0, 72}},
        {"home, application mode", "\033OH", {0, 71}},
        {"end, application mode", "\033OF", {0, 79}},
        {"F1", "\033OP", {0, 59}},
        {"F2", "\033OQ", {0, 60}},
        {"F3", "\033OR", {0, 61}},
        {"F4", "\033OS", {0, 62}},
        {"F2 as 12~", "\033[12~", {0, 60}},
        {"home as 1~", "\033[1~", {0, 71}},
        {"insert", "\033[2~", {0, 82}},
        {"delete", "\033[3~", {0, 83}},
        {"end as 4~", "\033[4~", {0, 79}},
        {"page up", "\033[5~", {0, 73}},
        {"page down", "\033[6~", {0, 81}},
        {"F5", "\033[15~", {0, 63}},
        {"F6", "\033[17~", {0, 64}},
        {"F10", "\033[21~", {0, 68}},
        {"F11", "\033[23~", {0, 133}},
        {"F12", "\033[24~", {0, 134}},
        {"ctrl+left", "\033[1;5D", {0, 115}},
        {"ctrl+right", "\033[1;5C", {0, 116}},
        {"ctrl+end", "\033[1;5F", {0, 117}},
        {"ctrl+home", "\033[1;5H", {0, 119}},
        {"ctrl+page up", "\033[5;5~", {0, 132}},
        {"ctrl+page down", "\033[6;5~", {0, 118}},
        {"shift+F1", "\033[1;2P", {0, 84}},
        {"shift+F2", "\033[1;2Q", {0, 85}},
        {"shift+F5", "\033[15;2~", {0, 88}},
        {"ctrl+F5", "\033[15;5~", {0, 98}},
        {"alt+F5", "\033[15;3~", {0, 108}},
        {"alt+F10", "\033[21;3~", {0, 113}},
        {"ctrl+shift+F1: ctrl goes first", "\033[1;6P", {0, 94}},
        {"shift+up has no code of its own", "\033[1;2A", {0, 72}},
        {"ctrl+alt+left: alt has none, ctrl has", "\033[1;7D", {0, 115}},
        {"ctrl+F12 has no code of its own", "\033[24;5~", {0, 134}},
        {"meta alone is no PC modifier", "\033[1;9C", {0, 77}},
        // the Linux console
        {"linux F1", "\033[[A", {0, 59}},
        {"linux F5", "\033[[E", {0, 63}},
        {"linux shift+F3", "\033[25~", {0, 86}},
        // rxvt
        {"rxvt home", "\033[7~", {0, 71}},
        {"rxvt end", "\033[8~", {0, 79}},
        {"rxvt shift+F10", "\033[34~", {0, 93}},
        {"rxvt ctrl+F1", "\033[11^", {0, 94}},
        {"rxvt shift+F11", "\033[23$", {0, 133}},
        {"rxvt shift+insert", "\033[2$", {0, 82}},
        {"rxvt ctrl+page down", "\033[6^", {0, 118}},
        {"rxvt ctrl+up", "\033Oa", {0, 72}},
        {"rxvt ctrl+left", "\033Od", {0, 115}},
        {"rxvt shift+up", "\033[a", {0, 72}},
    };
    for (const sequence_case& c : cases)
        EXPECT_EQ(handed_on(c.waiting), c.bytes) << c.name;
}

TEST(TerminalKeys, AnythingElseIsHandedOnByteByByte)
{
    // Nothing is dropped or swallowed: a SPACE or CR that breaks off a sequence still arrives as
    // 32 or 13, behind the bytes before it. A sequence that is merely cut short also comes out as
    // plain bytes here, since hand_on_key gets all there is and doesn't wait for more.
    const sequence_case cases[] = {
        {"escape alone", "\033", {27}},
        {"cut short after CSI", "\033[", as_bytes("\033[")},
        {"cut short in the number", "\033[15", as_bytes("\033[15")},
        {"cut short after the modifier", "\033[1;5", as_bytes("\033[1;5")},
        {"cut short after SS3", "\033O", as_bytes("\033O")},
        {"cut short, linux", "\033[[", as_bytes("\033[[")},
        {"unknown final byte", "\033[Z", as_bytes("\033[Z")},
        {"unknown number", "\033[99~", as_bytes("\033[99~")},
        {"three digits", "\033[015~", as_bytes("\033[015~")},
        {"modifier out of range", "\033[1;17A", as_bytes("\033[1;17A")},
        {"cursor movement, not a key", "\033[2A", as_bytes("\033[2A")},
        {"modifier without a number", "\033[1;~", as_bytes("\033[1;~")},
        {"two modifiers", "\033[1;5;5A", as_bytes("\033[1;5;5A")},
        {"unknown SS3", "\033Oz", as_bytes("\033Oz")},
        {"alt+letter", "\033x", as_bytes("\033x")},
        {"escape then SPACE", "\033 ", {27, 32}},
        {"escape then CR", "\033\r", {27, 13}},
        {"SPACE inside a sequence", "\033[1 ", {27, '[', '1', 32}},
        {"CR inside a sequence", "\033[1;\r", {27, '[', '1', ';', 13}},
        {"SPACE before the SS3 letter", "\033O ", {27, 'O', 32}},
        {"plain bytes", "a\r ", {'a', 13, 32}},
    };
    for (const sequence_case& c : cases)
        EXPECT_EQ(handed_on(c.waiting), c.bytes) << c.name;
}

TEST(TerminalKeys, KeysBackToBack)
{
    // Recognition has to start afresh at the next byte after a failure. In "\033[1\033[D" the
    // first three bytes come out singly, and the second escape then begins a complete left arrow,
    // 0 and 75.
    const sequence_case cases[] = {
        {"up, down, SPACE", "\033[A\033[B ", {0, 72, 0, 80, 32}},
        {"escape, then up", "\033\033[A", {27, 0, 72}},
        {"letter, F1, ENTER", "x\033OP\r", {'x', 0, 59, 13}},
        {"F5 then SPACE", "\033[15~ ", {0, 63, 32}},
        {"cut short, then a key", "\033[1\033[D", {27, '[', '1', 0, 75}},
    };
    for (const sequence_case& c : cases)
        EXPECT_EQ(handed_on(c.waiting), c.bytes) << c.name;
}

// A sequence is recognised only once it is complete; until then the bytes
// waiting may still become one.
TEST(TerminalKeys, MatchTellsIncompleteFromUnknown)
{
    // Keeps only the verdict of the result, as the key codes are covered by the tables above.
    auto match = [](const std::string& bytes) {
        return match_key_sequence(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()).match;
    };
    EXPECT_EQ(match("\033"), sequence_match::incomplete);
    EXPECT_EQ(match("\033["), sequence_match::incomplete);
    EXPECT_EQ(match("\033[1;5"), sequence_match::incomplete);
    EXPECT_EQ(match("\033[[A"), sequence_match::complete);
    // A SPACE can't continue the sequence, so the answer is none rather than incomplete: further
    // bytes would not change it.
    EXPECT_EQ(match("\033[ "), sequence_match::none);
    EXPECT_EQ(match("a"), sequence_match::none);
    // Both are seven bytes long, one with two digits in the key number and the other with two in
    // the modifier, so the constant must be at least 7.
    for (const char* longest : {"\033[15;5~", "\033[1;16P"})
        EXPECT_LE(std::string(longest).size(), longest_key_sequence);
}

struct typed_case {
    const char* name;
    // Counts all bytes waiting at that moment, not just the line feeds among them.
    long waiting_at_switch;
    bool caller_turned_cr_into_lf;
    std::string read;
    std::string handed_on;
};

TEST(TypedAhead, AnLfWaitingAtTheSwitchWasAnEnter)
{
    // With three waiting, "a\nb\n" has its first LF inside the count, so it becomes CR; the second
    // is the fourth byte and stays LF. When the caller had not turned CR into LF, a waiting LF is
    // left as it is.
    const typed_case cases[] = {
        {"ENTER typed ahead", 1, true, "\n", "\r"},
        {"only the bytes that were waiting", 2, true, "\n\n\n", "\r\r\n"},
        {"other bytes stay", 3, true, "a\nb\n", "a\rb\n"},
        {"an LF typed after the switch stays 10", 0, true, "\n", "\n"},
        {"the caller kept CR as it is", 2, false, "\n\r", "\n\r"},
    };
    for (const typed_case& c : cases) {
        typed_ahead typed;
        // Has to come before the first take, which relies on the count and the flag given here.
        typed.switched(c.waiting_at_switch, c.caller_turned_cr_into_lf);
        std::string got;
        // Bytes that stay unchanged go through take as well, since they use up the count: skipping
        // the "a" would shift the limit by one.
        for (char byte : c.read)
            got += static_cast<char>(typed.take(static_cast<unsigned char>(byte)));
        EXPECT_EQ(got, c.handed_on) << c.name;
    }
}

}  // namespace
