#include "arrivals.h"
#include "key_grammar.h"
#include "key_reader.h"
#include "typed_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The bytes that can be read at once, as the terminal's input queue, and
// which of them came apart from the byte before them.
std::string queue;
std::vector<bool> came_apart;
size_t queue_read = 0;

int next_waiting_byte(bool joined)
{
    if (queue_read == queue.size() || (joined && came_apart[queue_read]))
        return -1;
    return static_cast<unsigned char>(queue[queue_read++]);
}

void arrive(const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        came_apart.push_back(i == 0);
    queue += bytes;
}

void empty_queue()
{
    queue.clear();
    came_apart.clear();
    queue_read = 0;
}

// Each string of `arrivals` comes into the queue, apart from the one
// before, before the check of the same number; then checks go on until
// nothing is waiting. Returns every byte handed on, in order.
std::vector<int> handed_on_in_checks(const std::vector<std::string>& arrivals)
{
    empty_queue();
    key_reader reader;
    std::vector<int> bytes;
    for (size_t check = 0; check < arrivals.size() || queue_read < queue.size() || reader.count > 0; ++check) {
        if (check < arrivals.size())
            arrive(arrivals[check]);
        unsigned char key[2];
        size_t count = reader.next_key(key, next_waiting_byte);
        bytes.insert(bytes.end(), key, key + count);
        if (check > arrivals.size() + queue.size())
            break;  // no progress: the reader holds bytes it never hands on
    }
    return bytes;
}

// Each string of `arrivals` comes apart from the one before, all of them
// before the first check.
std::vector<int> handed_on_after(const std::vector<std::string>& arrivals)
{
    empty_queue();
    key_reader reader;
    for (const std::string& bytes : arrivals)
        arrive(bytes);
    std::vector<int> handed;
    for (size_t check = 0; check < queue.size() + 2 && (queue_read < queue.size() || reader.count > 0); ++check) {
        unsigned char key[2];
        size_t count = reader.next_key(key, next_waiting_byte);
        handed.insert(handed.end(), key, key + count);
    }
    return handed;
}

// All the bytes waiting at once, handed on key by key.
std::vector<int> handed_on(const std::string& waiting)
{
    return handed_on_in_checks({waiting});
}

// Each byte by itself, as when no key is recognised.
std::vector<int> as_bytes(const std::string& waiting)
{
    std::vector<int> bytes;
    for (char c : waiting)
        bytes.push_back(static_cast<unsigned char>(c));
    return bytes;
}

struct sequence_case {
    const char* name;
    std::string waiting;
    std::vector<int> bytes;
};

TEST(KeyGrammar, KeysOfThePcsTableBecomeItsTwoBytes)
{
    // The 0 marks an extended key, and the second byte is its code. xterm's modifier parameter is
    // 1 plus the bits Shift 1, Alt 2, Ctrl 4 and Meta 8: 7 - 1 = 6 is Alt and Ctrl, and as Left
    // has no Alt code here, its Ctrl code 115 is given. 9 - 1 = 8 is Meta alone, so Right keeps
    // its plain code 77. A key without a code for its modifier falls back to the plain one, as
    // Shift with Up gives 72.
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
        {"F5 with a leading zero", "\033[015~", {0, 63}},
        {"F6", "\033[17~", {0, 64}},
        {"F10", "\033[21~", {0, 68}},
        {"F11", "\033[23~", {0, 133}},
        {"F12", "\033[24~", {0, 134}},
        {"shift+tab", "\033[Z", {0, 15}},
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
        // ESC before a complete sequence: Alt, as urxvt sends it
        {"alt+F5, urxvt", "\033\033[15~", {0, 108}},
        {"alt+up has no code of its own", "\033\033[A", {0, 72}},
        {"alt+F1 in application mode", "\033\033OP", {0, 104}},
        // the Linux console
        {"linux F1", "\033[[A", {0, 59}},
        {"linux F5", "\033[[E", {0, 63}},
        {"linux alt+F1", "\033\033[[A", {0, 104}},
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

// A complete sequence is one key, however long; one outside the table gives
// no byte at all. Keypad ENTER is ENTER; a character beyond ASCII is its
// lead byte, never 13 or 32.
TEST(KeyGrammar, EveryOtherCompleteKeyIsOneKey)
{
    const sequence_case cases[] = {
        {"keypad 5", "\033[E", {}},
        {"st's insert", "\033[4h", {}},
        {"st's ctrl+delete", "\033[M", {}},
        {"st's shift+delete", "\033[2K", {}},
        {"rxvt's ctrl+shift+insert", "\033[2@", {}},
        {"modifyOtherKeys ctrl+enter", "\033[27;5;13~", {}},
        {"unknown number", "\033[99~", {}},
        {"cursor movement", "\033[2A", {}},
        {"modifier out of range", "\033[1;17A", {}},
        {"modifier without a number", "\033[1;~", {}},
        {"two modifiers", "\033[1;5;5A", {}},
        {"private parameters", "\033[?1;2c", {}},
        {"with an intermediate byte", "\033[1!p", {}},
        {"a mouse report's start", "\033[<0;12;5M", {}},
        {"linux console, unknown letter", "\033[[Z", {}},
        {"unknown SS3", "\033Oz", {}},
        {"SS3 with a digit", "\033O2", {}},
        {"alt+unknown", "\033\033[99~", {}},
        {"CSI of 60 bytes", "\033[" + std::string(55, '1') + ";2;3~", {}},
        {"keypad enter in application mode", "\033OM", {13}},
        {"alt+keypad enter", "\033\033OM", {13}},
        {"a with diaeresis", "\xc3\xa4", {0xc3}},
        {"no-break space", "\xc2\xa0", {0xc2}},
        {"I acute", "\xc3\x8d", {0xc3}},
        {"euro sign", "\xe2\x82\xac", {0xe2}},
        {"an emoji", "\xf0\x9f\x98\x80", {0xf0}},
        {"unknown keys cost nothing, then SPACE", "\033[E\033[27;5;13~ ", {32}},
        // X10 mouse reports: ESC [ M and three raw bytes, whose first may be
        // SPACE (a left press)
        {"left click", "\033[M !!", {}},
        {"left click, then SPACE", "\033[M !! ", {32}},
        {"right click, then SPACE", "\033[M\"\x21\x21 ", {32}},
        {"release at column 13, then ENTER", "\033[M#-!\r", {13}},
        {"a row of CR is no report", "\033[M#-\r", {'#', '-', 13}},
        {"a far column, as xterm sends it", std::string("\033[M \0!", 6), {}},
        {"click at a far column", "\033[M \xff\xff", {}},
        {"two reports, then ENTER", "\033[M !!\033[M#!!\r", {13}},
        {"alt+ctrl+delete, then SPACE", "\033\033[M !!", {32, '!', '!'}},
        // strings: late replies to another program's queries
        {"OSC ended by BEL", "\033]11;rgb:0000/0000/0000\a", {}},
        {"OSC ended by ST", "\033]10;rgb:ffff/ffff/ffff\033\\", {}},
        {"OSC with blanks and CR", "\033]2;a b\rc d\a", {}},
        {"OSC, then SPACE", "\033]11;x y\a ", {32}},
        {"DCS ended by ST", "\033P>|xterm(390) \033\\", {}},
        {"DCS, then a key", "\033P1$r0 m\033\\\033[A", {0, 72}},
        {"APC", "\033_Gi=1;OK\033\\", {}},
        {"a string cancelled", "\033]0;a b\x18 ", {32}},
        {"a string ended by SUB", "\033]0;a b\x1a ", {32}},
        {"a string of 10000 bytes, then SPACE", "\033]0;" + std::string(10000, ' ') + "\a ", {32}},
        {"ST alone", "\033\\", {}},
    };
    for (const sequence_case& c : cases)
        EXPECT_EQ(handed_on(c.waiting), c.bytes) << c.name;
}

TEST(KeyGrammar, AnythingElseIsHandedOnByteByByte)
{
    // SPACE and CR win over the grammar: in "\033[1 " the SPACE breaks the sequence off and is
    // handed on, though ECMA-48 would let it stand there as an intermediate byte. ESC ] or ESC P
    // with one of them directly behind it is an Alt key, not the start of a string. Malformed
    // UTF-8 falls apart into its bytes: C0 A0 would decode to 32, yet neither byte is a SPACE.
    const sequence_case cases[] = {
        {"escape alone", "\033", {27}},
        {"alt+] alone", "\033]", as_bytes("\033]")},
        {"alt+] then SPACE", "\033] ", {27, ']', 32}},
        {"alt+P then CR", "\033P\r", {27, 'P', 13}},
        {"cut short after CSI", "\033[", as_bytes("\033[")},
        {"cut short in the number", "\033[15", as_bytes("\033[15")},
        {"cut short after the modifier", "\033[1;5", as_bytes("\033[1;5")},
        {"cut short after SS3", "\033O", as_bytes("\033O")},
        {"cut short, linux", "\033[[", as_bytes("\033[[")},
        {"cut short after an intermediate", "\033[1!", as_bytes("\033[1!")},
        {"alt+letter", "\033x", as_bytes("\033x")},
        {"escape, escape", "\033\033", {27, 27}},
        {"escape, escape, letter", "\033\033x", as_bytes("\033\033x")},
        {"escape then SPACE", "\033 ", {27, 32}},
        {"escape then CR", "\033\r", {27, 13}},
        {"SPACE inside a sequence", "\033[1 ", {27, '[', '1', 32}},
        {"CR inside a sequence", "\033[1;\r", {27, '[', '1', ';', 13}},
        {"SPACE before the SS3 byte", "\033O ", {27, 'O', 32}},
        {"CR before the SS3 byte", "\033O\r", {27, 'O', 13}},
        {"control byte in a CSI", "\033[1\x01~", {27, '[', '1', 1, '~'}},
        {"parameter after an intermediate", "\033[!1~", {27, '[', '!', '1', '~'}},
        {"plain bytes", "a\r ", {'a', 13, 32}},
        {"utf-8 cut short", "\xe2\x82", {0xe2, 0x82}},
        {"utf-8 lead then SPACE", "\xc3 ", {0xc3, 32}},
        {"utf-8 lead then CR", "\xe2\x82\r", {0xe2, 0x82, 13}},
        {"a lone continuation byte", "\xa0", {0xa0}},
        {"an overlong encoding", "\xc0\xa0", {0xc0, 0xa0}},
        {"a surrogate", "\xed\xa0\x80", {0xed, 0xa0, 0x80}},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", {0xf4, 0x90, 0x80, 0x80}},
    };
    for (const sequence_case& c : cases)
        EXPECT_EQ(handed_on(c.waiting), c.bytes) << c.name;
}

TEST(KeyGrammar, KeysBackToBack)
{
    // Of three ESC before [A the first is a key by itself, and the other two make Alt with Up,
    // which gives the code of Up. An ESC also breaks off an unfinished sequence, whose bytes come
    // out before the key that the ESC starts.
    const sequence_case cases[] = {
        {"up, down, SPACE", "\033[A\033[B ", {0, 72, 0, 80, 32}},
        {"escape, then up", "\033\033\033[A", {27, 0, 72}},
        {"letter, F1, ENTER", "x\033OP\r", {'x', 0, 59, 13}},
        {"F5 then SPACE", "\033[15~ ", {0, 63, 32}},
        {"cut short, then a key", "\033[1\033[D", {27, '[', '1', 0, 75}},
        {"a character, then a key", "\xc3\xa4\033[A", {0xc3, 0, 72}},
    };
    for (const sequence_case& c : cases)
        EXPECT_EQ(handed_on(c.waiting), c.bytes) << c.name;
}

// The keyboard protocol of kitty, whose flags a previous program may have
// left pushed: SPACE and ENTER decide when pressed or repeated, with no
// modifier but Shift and the locks; every other key costs nothing.
TEST(KeyGrammar, KittyKeysGiveSpaceAndEnterOnly)
{
    const sequence_case cases[] = {
        {"SPACE", "\033[32u", {32}},
        {"SPACE with its text", "\033[32;;32u", {32}},
        {"SPACE pressed", "\033[32;1:1u", {32}},
        {"SPACE repeated", "\033[32;1:2u", {32}},
        {"SPACE released", "\033[32;1:3u", {}},
        {"SPACE with shift", "\033[32;2u", {32}},
        {"SPACE with caps lock", "\033[32;65u", {32}},
        {"SPACE with num lock", "\033[32;129u", {32}},
        {"ENTER with num lock", "\033[13;129u", {13}},
        {"SPACE with ctrl", "\033[32;5u", {}},
        {"SPACE with alt", "\033[32;3u", {}},
        {"SPACE with super", "\033[32;9u", {}},
        {"SPACE with alternates", "\033[32:32:32;1:1;32u", {32}},
        {"ENTER", "\033[13u", {13}},
        {"ENTER pressed", "\033[13;1:1u", {13}},
        {"ENTER released", "\033[13;1:3u", {}},
        {"ENTER with ctrl", "\033[13;5u", {}},
        {"keypad ENTER", "\033[57414u", {13}},
        {"letter a", "\033[97u", {}},
        {"escape key", "\033[27u", {}},
        {"a press and release of a, then SPACE released and ENTER pressed", "\033[97u\033[97;1:3u\033[32;1:3u\033[13u",
         {13}},
        {"flags reply", "\033[?31u", {}},
        {"a number too big", "\033[99999999999u", {}},
    };
    for (const sequence_case& c : cases)
        EXPECT_EQ(handed_on(c.waiting), c.bytes) << c.name;
}

// Only bytes that came together make a key: a sequence whose rest comes
// apart from it, after the check or before it, is handed on byte by byte.
// A sequence too long to hold is dropped up to its end or its first byte
// that came apart: none of its bytes is 13 or 32.
TEST(KeyGrammar, ReadsOnOnlyAsFarAsBytesCameTogether)
{
    struct arrival_case {
        const char* name;
        std::vector<std::string> arrivals;
        std::vector<int> bytes;
    };
    const std::string long_start = "\033[" + std::string(300, '1');
    const arrival_case cases[] = {
        {"escape, then the rest", {"\033", "[A"}, {27, '[', 'A'}},
        {"half of F5, then the rest", {"\033[1", "5~"}, {27, '[', '1', '5', '~'}},
        {"half a character, then the rest", {"\xc3", "\xa4"}, {0xc3, 0xa4}},
        {"an over-long CSI, then SPACE", {long_start + "~ "}, {32}},
        {"an over-long CSI, then its end and SPACE apart", {long_start, "1;2~ "}, {'1', ';', '2', '~', 32}},
        {"an over-long CSI ended by SPACE", {long_start + " "}, {32}},
        {"an over-long CSI, then a key", {long_start + "~\033[A"}, {0, 72}},
        {"st's ctrl+delete, then SPACE a check later", {"\033[M", " "}, {32}},
        {"st's ctrl+delete, then three SPACEs apart", {"\033[M", " ", " ", " "}, {32, 32, 32}},
        {"alt+[ and M apart, then SPACEs", {"\033[", "M", " ", " "}, {27, '[', 'M', 32, 32}},
        {"alt+] then a letter and SPACE", {"\033]", "a", " "}, {27, ']', 'a', 32}},
        {"escape, ] and a letter, then SPACE", {"\033", "]", "a", " "}, {27, ']', 'a', 32}},
        {"alt+shift+P then a letter and SPACE", {"\033P", "q", " "}, {27, 'P', 'q', 32}},
        {"alt+] x SPACE, then an arrow", {"\033]", "x", " ", "\033[A"}, {27, ']', 'x', 32, 0, 72}},
        {"a string over three checks, then SPACE", {"\033]11;a ", "b c", "\a "},
         {27, ']', '1', '1', ';', 'a', 32, 'b', 32, 'c', 7, 32}},
        {"a string whose ST comes apart", {"\033]11;a \033", "\\ "}, {27, ']', '1', '1', ';', 'a', 32, 27, '\\', 32}},
        {"a reply in one piece, then SPACE apart", {"\033]11;rgb:0/0/0\a", " "}, {32}},
        {"a string too long to hold, cut by SPACE apart", {"\033]0;" + std::string(300, 'x'), " "}, {32}},
    };
    for (const arrival_case& c : cases) {
        EXPECT_EQ(handed_on_in_checks(c.arrivals), c.bytes) << c.name;
        EXPECT_EQ(handed_on_after(c.arrivals), c.bytes) << c.name << ", all waiting at one check";
    }
}

// Keys typed ahead have no times: there a complete sequence is a key, and
// a string is one only when its end is among them.
TEST(KeyGrammar, AStringShortOfItsEndIsKeys)
{
    const sequence_case cases[] = {
        {"alt+] a SPACE", "\033]a ", as_bytes("\033]a ")},
        {"alt+shift+X a SPACE", "\033Xa ", as_bytes("\033Xa ")},
        {"alt+shift+6 a SPACE", "\033^a ", as_bytes("\033^a ")},
        {"alt+shift+- a SPACE", "\033_a ", as_bytes("\033_a ")},
        {"ended by another sequence", "\033]0;a b\033[A", {27, ']', '0', ';', 'a', 32, 'b', 0, 72}},
        {"st's ctrl+delete then three SPACEs", "\033[M   ", {32, 32, 32}},
        {"ctrl+delete, a SPACE and a column but no row", "\033[M !\r", {32, '!', 13}},
    };
    for (const sequence_case& c : cases)
        EXPECT_EQ(handed_on(c.waiting), c.bytes) << c.name;
}

// xterm's modifyOtherKeys, which a previous program may have left on:
// SPACE and ENTER decide with no modifier but Shift, as kitty's do.
TEST(KeyGrammar, ModifyOtherKeysGivesSpaceAndEnterOnly)
{
    const sequence_case cases[] = {
        {"shift+SPACE", "\033[27;2;32~", {32}},
        {"SPACE", "\033[27;1;32~", {32}},
        {"shift+ENTER", "\033[27;2;13~", {13}},
        {"ctrl+SPACE", "\033[27;5;32~", {}},
        {"alt+ENTER", "\033[27;3;13~", {}},
        {"shift+a", "\033[27;2;65~", {}},
        {"another first number", "\033[28;2;32~", {}},
    };
    for (const sequence_case& c : cases)
        EXPECT_EQ(handed_on(c.waiting), c.bytes) << c.name;
}

// Nothing is read beyond the key handed on: what is typed after the
// decision stays for the next program.
TEST(KeyGrammar, ReadsNoByteBeyondTheKey)
{
    for (const std::string& key : {std::string(" "), std::string("\033[A"), std::string("\xc3\xa4")}) {
        empty_queue();
        arrive(key + "rest");
        key_reader reader;
        unsigned char bytes[2];
        EXPECT_GT(reader.next_key(bytes, next_waiting_byte), 0u);
        EXPECT_EQ(queue_read, key.size()) << key;
        EXPECT_EQ(reader.count, 0u) << key;
    }
}

// A sequence is complete only once all of it is there; until then the bytes
// may still become one.
TEST(KeyGrammar, DecodeTellsIncompleteFromNone)
{
    auto state = [](const std::string& bytes) {
        return decode_key(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()).state;
    };
    // Two ESC are still incomplete, since Alt with a sequence starts so; an x behind them settles
    // that it is none. A plain byte is none as well: it is no sequence and goes out as it stands.
    EXPECT_EQ(state("\033"), key_state::incomplete);
    EXPECT_EQ(state("\033["), key_state::incomplete);
    EXPECT_EQ(state("\033[1;5"), key_state::incomplete);
    EXPECT_EQ(state("\033\033"), key_state::incomplete);
    EXPECT_EQ(state("\033\033["), key_state::incomplete);
    EXPECT_EQ(state("\xe2\x82"), key_state::incomplete);
    EXPECT_EQ(state("\033[[A"), key_state::complete);
    EXPECT_EQ(state("\033[ "), key_state::none);
    EXPECT_EQ(state("\033\033x"), key_state::none);
    EXPECT_EQ(state("a"), key_state::none);
    EXPECT_EQ(state(" "), key_state::none);
}

struct typed_case {
    const char* name;
    long waiting_at_switch;
    // Whether the mode before the switch had ICRNL on, so that an ENTER was queued as LF.
    bool caller_turned_cr_into_lf;
    // Bytes at the front of the queue that came in while the program's own mode was on. When this
    // exceeds the number waiting, no byte is changed.
    long queued_under_own_mode;
    std::string read;
    std::string handed_on;
};

TEST(TypedAhead, AnLfWaitingAtTheSwitchWasAnEnter)
{
    // An LF becomes CR only at places from queued_under_own_mode up to, but not including,
    // waiting_at_switch, counted from 0. With 2 waiting and 1 queued, the first of three LFs
    // stays, the second becomes CR and the third, typed after the switch, stays. Other bytes use
    // up places too: in "a\nb\n" with 3 waiting the last LF is the fourth byte and stays.
    const typed_case cases[] = {
        {"ENTER typed ahead", 1, true, 0, "\n", "\r"},
        {"only the bytes that were waiting", 2, true, 0, "\n\n\n", "\r\r\n"},
        {"other bytes stay", 3, true, 0, "a\nb\n", "a\rb\n"},
        {"an LF typed after the switch stays 10", 0, true, 0, "\n", "\n"},
        {"the caller kept CR as it is", 2, false, 0, "\n\r", "\n\r"},
        // Taken back after a stop: what came in under our mode stays.
        {"an LF typed before the stop stays 10", 1, true, 1, "\n", "\n"},
        {"then the ENTER typed while stopped", 2, true, 1, "\n\n\n", "\n\r\n"},
        {"fewer waiting than were queued", 1, true, 3, "\n\n", "\n\n"},
    };
    for (const typed_case& c : cases) {
        typed_ahead typed;
        // Comes before the first take(), which then gets every byte in the order it was read,
        // since the place in the queue decides.
        typed.switched(c.waiting_at_switch, c.caller_turned_cr_into_lf, c.queued_under_own_mode);
        std::string got;
        for (char byte : c.read)
            got += static_cast<char>(typed.take(static_cast<unsigned char>(byte)));
        EXPECT_EQ(got, c.handed_on) << c.name;
    }
}


// Which bytes came apart from the one before them, as qelt sees them
// arrive: the bytes waiting at each sight came in since the last, at that
// time.
TEST(Arrivals, BytesSeenMoreThanTheSpanApartAreApart)
{
    constexpr int64_t ms = 1000 * 1000;
    struct sight {
        long waiting;
        int64_t at;
        int reads;  // bytes read after the sight
    };
    struct arrival_case {
        const char* name;
        std::vector<sight> sights;
        std::string joins;  // for each byte read: 'j' came with the one before, 'a' apart
    };
    const arrival_case cases[] = {
        {"typed ahead: all together", {{3, 0, 3}}, "aj" "j"},
        {"a key, then one 50 ms later", {{1, 0, 0}, {2, 50 * ms, 2}}, "aa"},
        {"a reply in pieces 2 ms apart", {{2, 0, 0}, {4, 2 * ms, 0}, {5, 4 * ms, 5}}, "ajjjj"},
        {"a reply, then a key", {{3, 0, 0}, {4, 40 * ms, 4}}, "ajja"},
        {"read in between", {{1, 0, 1}, {1, 5 * ms, 1}, {1, 30 * ms, 1}}, "aja"},
        {"seen twice with nothing new", {{2, 0, 0}, {2, 60 * ms, 0}, {3, 70 * ms, 3}}, "aja"},
        {"the queue flushed by another", {{3, 0, 1}, {0, 5 * ms, 0}, {1, 40 * ms, 1}}, "aa"},
    };
    for (const arrival_case& c : cases) {
        arrival_log log;
        std::string joins;
        for (const sight& s : c.sights) {
            log.saw_waiting(s.waiting, s.at);
            for (int i = 0; i < s.reads; ++i) {
                joins += log.next_joins() ? 'j' : 'a';
                log.took_one();
            }
        }
        EXPECT_EQ(joins, c.joins) << c.name;
    }
}

TEST(Arrivals, AByteToComeJoinsForTheSpanAfterTheLastSeen)
{
    constexpr int64_t ms = 1000 * 1000;
    arrival_log log;
    log.saw_waiting(1, 100 * ms);
    EXPECT_EQ(log.together_for(104 * ms), 6 * ms);
    EXPECT_LE(log.together_for(111 * ms), 0);
    log.took_one();
    EXPECT_FALSE(log.next_seen());
}

}  // namespace
