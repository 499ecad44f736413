// The real binary in a pseudo-terminal: what the screen shows, what the
// exit status is, and that the terminal is left as it was found.
#include "launch_helpers.h"
#include "screen_svg.h"
#include "terminal_session.h"

#include "named_case.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

class PromptScreenAt : public ::testing::TestWithParam<int> {};

TEST_P(PromptScreenAt, ShowsEveryCellInItsColours)
{
    const int columns = GetParam();
    launch how = with({}, columns);
    // A shell left its colours set: the clear must not take them on.
    how.shown_before = "\033[44;33mshell$ ";
    terminal_session qelt(how);
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 5)) << qelt.screen_text();
    expect_prompt_screen(qelt, columns);
    qelt.type(" ");
    EXPECT_EQ(qelt.wait_for_exit(5).status, 1);
}

INSTANTIATE_TEST_SUITE_P(Widths, PromptScreenAt, ::testing::Values(80, 40));

struct decision_case : table::named_case {
    std::vector<std::string> arguments;
    std::string typed_ahead;
    std::string typed_after_prompt;
    int status;
    const char* numbers;
};

class Decision : public ::testing::TestWithParam<decision_case> {};

TEST_P(Decision, EndsWithTheStatusAndMessageOfTheKey)
{
    const decision_case& c = GetParam();
    terminal_session qelt(typing_ahead(c.arguments, c.typed_ahead));
    if (!c.typed_after_prompt.empty()) {
        ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 5)) << qelt.screen_text();
        qelt.type(c.typed_after_prompt);
    }
    exit_result result = qelt.wait_for_exit(20);
    ASSERT_TRUE(result.exited) << qelt.screen_text();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(qelt.row_text(10), c.numbers);
    EXPECT_EQ(qelt.row_text(12), c.status == 0 ? expect::execute_message : expect::stop_message);
    screen_cell message = qelt.cell(12, 1);
    EXPECT_EQ(message.foreground, c.status == 0 ? cyan : yellow);
    EXPECT_EQ(message.background, black);
    if (!std::string(c.numbers).empty()) {
        EXPECT_EQ(qelt.cell(10, 1).foreground, dark_grey);
    }
    // The colours are reset for whatever the shell prints next.
    EXPECT_EQ(qelt.output().substr(qelt.output().size() - 4), "\033[0m");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Decision,
    ::testing::Values(
        decision_case{"timed_enter", {}, "", "\r", 0, ""},
        // Typed while the terminal was still in its normal mode, which
        // turns ENTER into LF: read as ENTER at the first check.
        decision_case{"timed_enter_typed_ahead", {}, "\r", "", 0, ""},
        decision_case{"counted_enter_typed_ahead", {"65535"}, "\r", "", 0, ""},
        decision_case{"typed_ahead_enter_after_a_letter", {}, "x\r", "", 0, "10"},
        // A key of several bytes is the PC's two bytes, each judged by a
        // check of its own: Up (ESC [ A) and F5 (ESC [ 1 5 ~) cost two.
        decision_case{"timed_up_then_space", {}, "\033[A ", "", 1, "10 9"},
        decision_case{"timed_f5_then_space", {}, "\033[15~ ", "", 1, "10 9"},
        decision_case{"timed_ctrl_left_then_enter", {}, "\033[1;5D\r", "", 0, "10 9"},
        decision_case{"counted_arrows_then_space", {"0"}, "\033[A\033OB ", "", 1, "10 9 8 7"},
        // Ctrl+S is an ignored byte, not flow control that freezes output.
        decision_case{"timed_ctrl_s_then_space", {}, "", "\x13 ", 1, "10"},
        decision_case{"timed_space", {}, "", " ", 1, ""},
        decision_case{"timed_typed_ahead_space", {}, "x ", "", 1, "10"},
        decision_case{"counted_ignored_bytes_then_space", {"65535"}, "ab ", "", 1, ""},
        decision_case{"counted_space", {"65535"}, " ", "", 1, ""},
        decision_case{"counted_zero_runs_out", {"0"}, "", "", 0, "10 9 8 7 6 5 4 3 2 1 0"},
        decision_case{"empty_argument_is_no_argument", {""}, "ab ", "", 1, "10 9"},
        decision_case{"empty_argument_then_count", {"", "1"}, "ab ", "", 1, "10"}),
    table::case_name());

// Keys by the terminal's grammar: each complete sequence, however long, is
// one key, so a SPACE behind it is read at the next check it has. A key of
// the PC's table costs the two checks of its two bytes (0, then its code);
// any other sequence gives no byte and costs none; a character beyond ASCII
// is one byte. One poll a step: a SPACE behind 11 checks' worth is never read.
struct sequence_case : table::named_case {
    std::string typed_ahead;
    int status;
    const char* numbers;
};

class KeySequence : public ::testing::TestWithParam<sequence_case> {};

TEST_P(KeySequence, IsOneKeyAndTheSpaceBehindItCounts)
{
    const sequence_case& c = GetParam();
    terminal_session qelt(typing_ahead({"0"}, c.typed_ahead));
    exit_result result = qelt.wait_for_exit(10);
    ASSERT_TRUE(result.exited) << qelt.screen_text();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(qelt.row_text(10), c.numbers);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, KeySequence,
    ::testing::Values(
        sequence_case{"shift_tab", "\033[Z ", 1, "10 9"},
        sequence_case{"keypad_5", "\033[E ", 1, ""},
        sequence_case{"st_insert", "\033[4h ", 1, ""},
        sequence_case{"st_ctrl_delete", "\033[M ", 1, ""},
        sequence_case{"st_shift_delete", "\033[2K ", 1, ""},
        sequence_case{"rxvt_ctrl_shift_insert", "\033[2@ ", 1, ""},
        sequence_case{"urxvt_alt_up", "\033\033[A ", 1, "10 9"},
        sequence_case{"urxvt_alt_f5", "\033\033[15~ ", 1, "10 9"},
        sequence_case{"xterm_modify_other_keys_ctrl_enter", "\033[27;5;13~ ", 1, ""},
        sequence_case{"long_csi", "\033[" + std::string(60, '1') + ";2;3;4;5;6;7;8;9~ ", 1, ""},
        sequence_case{"keypad_enter_in_application_mode", "\033OM ", 0, ""},
        sequence_case{"utf8_character_is_one_byte", "\xc3\xa4 ", 1, "10"},
        sequence_case{"three_utf8_characters", "\xe2\x82\xac\xf0\x9f\x98\x80\xc3\xa0 ", 1, "10 9 8"},
        // Left on by a previous program: X10 mouse reports, whose three raw
        // bytes may be SPACE (a left click) or anything else
        sequence_case{"x10_left_click", "\033[M !!", 0, all_numbers},
        sequence_case{"x10_right_click_then_space", "\033[M\"!! ", 1, ""},
        // kitty's keyboard protocol: SPACE and ENTER as CSI u, pressed
        sequence_case{"kitty_space", "\033[32u", 1, ""},
        sequence_case{"kitty_space_with_its_text", "\033[32;;32u", 1, ""},
        sequence_case{"kitty_space_pressed", "\033[32;1:1u", 1, ""},
        sequence_case{"kitty_enter", "\033[13u", 0, ""},
        sequence_case{"kitty_enter_released_then_space", "\033[13;1:3u\033[32;1:1u", 1, ""},
        sequence_case{"kitty_letter_then_space", "\033[97u ", 1, ""},
        // a late reply to another program's query: one event, no key
        sequence_case{"osc_reply_then_space", "\033]11;rgb:0000/0000/0000\a ", 1, ""},
        sequence_case{"osc_with_a_space_inside", "\033]0;a b c\033\\", 0, all_numbers},
        sequence_case{"dcs_reply_then_space", "\033P>|xterm(390)\033\\ ", 1, ""},
        sequence_case{"osc_ended_by_sub_then_space", "\033]0;a b\x1a ", 1, ""},
        // keys typed ahead have no times: a string short of its end is keys
        sequence_case{"alt_bracket_a_space", "\033]a ", 1, "10 9 8"},
        sequence_case{"alt_shift_p_a_space", "\033Pa ", 1, "10 9 8"},
        sequence_case{"string_then_an_arrow", "\033]x \033[A", 1, "10 9 8"},
        sequence_case{"st_ctrl_delete_then_three_spaces", "\033[M   ", 1, ""},
        sequence_case{"kitty_space_with_num_lock", "\033[32;129u", 1, ""},
        sequence_case{"kitty_enter_with_num_lock", "\033[13;129u", 0, ""},
        sequence_case{"modify_other_keys_shift_space", "\033[27;2;32~", 1, ""}),
    table::case_name());

// Bytes read to find where a key cut short ends are left for the next
// program when the countdown ends on that key, in front of what follows.
TEST(KeySequence, BytesReadAheadAreLeftForTheNextProgram)
{
    terminal_session qelt(typing_ahead({"0"}, std::string(10, 'a') + "\033[12;3\r rest"));
    exit_result result = qelt.wait_for_exit(10);
    ASSERT_TRUE(result.exited) << qelt.screen_text();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(qelt.row_text(10), all_numbers);
    EXPECT_EQ(qelt.left_in_input(), "[12;3\r rest");
}

// The caller's seven-bit habits (`stty istrip`) must not make a character
// beyond ASCII into SPACE (A0) or ENTER (8D).
struct stripped_case : table::named_case {
    std::string typed;
    int status;
};

class CallersIstrip : public ::testing::TestWithParam<stripped_case> {};

TEST_P(CallersIstrip, LeavesCharactersBeyondAsciiAlone)
{
    const stripped_case& c = GetParam();
    launch how = with({});
    how.input_flags = ISTRIP;
    terminal_session qelt(how);
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 5)) << qelt.screen_text();
    qelt.type(c.typed);
    exit_result result = qelt.wait_for_exit(10);
    ASSERT_TRUE(result.exited) << qelt.screen_text();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(qelt.row_text(10), "10");
    EXPECT_TRUE(same_mode(qelt.mode_before_start(), qelt.terminal_mode()));
}

INSTANTIATE_TEST_SUITE_P(
    Characters, CallersIstrip,
    ::testing::Values(stripped_case{"a_grave_then_enter", "\xc3\xa0\r", 0},
                      stripped_case{"no_break_space_then_enter", "\xc2\xa0\r", 0},
                      stripped_case{"i_acute_then_space", "\xc3\x8d ", 1}),
    table::case_name());

// On a terminal shorter than the prompt the line breaks scroll it; each new
// row takes the background current at the line break, which must be the
// terminal's own: no black bar outlives qelt, and what qelt drew keeps its
// colours.
TEST(ShortTerminal, LineBreaksScrollOnTheTerminalsOwnBackground)
{
    launch how = with({});
    how.rows = 12;
    terminal_session qelt(how);
    ASSERT_TRUE(qelt.wait_for_text("10 9", 5)) << qelt.screen_text();
    qelt.type(" ");
    exit_result result = qelt.wait_for_exit(5);
    ASSERT_EQ(result.status, 1);
    int stop_row = 0;
    for (int row = 1; row <= 12; ++row) {
        std::string text = qelt.row_text(row);
        if (text == expect::stop_message)
            stop_row = row;
        // Behind a text's last character at most its own closing blank.
        for (int column = static_cast<int>(text.size()) + 2; column <= 80; ++column)
            EXPECT_EQ(qelt.cell(row, column).background, -1) << "row " << row << ", column " << column;
    }
    ASSERT_GT(stop_row, 0) << qelt.screen_text();
    EXPECT_EQ(qelt.cell(stop_row, 1).foreground, yellow);
    EXPECT_EQ(qelt.cell(stop_row, 1).background, black);
    EXPECT_EQ(qelt.cell(stop_row - 2, 1).background, black) << "the countdown's cells";
}

// On a terminal narrower than the texts, a text that wraps at the bottom
// row scrolls a row in: it comes in on the terminal's own background, as a
// line break's does, with standard output on the terminal or elsewhere.
class NarrowTerminal : public ::testing::TestWithParam<stream> {};

TEST_P(NarrowTerminal, RowsScrollInOnTheTerminalsOwnBackground)
{
    std::string output_file = temporary_file("");
    launch how = with({"0"}, 20);
    how.rows = 6;
    how.output = GetParam();
    how.stdout_file = output_file;
    terminal_session qelt(how);
    exit_result result = qelt.wait_for_exit(5);
    unlink(output_file.c_str());
    ASSERT_EQ(result.status, 0);
    ASSERT_NE(qelt.screen_text().find("BBS"), std::string::npos) << qelt.screen_text();
    for (int row = 1; row <= 6; ++row) {
        // Behind a text's last character at most its own closing blanks.
        for (int column = static_cast<int>(qelt.row_text(row).size()) + 3; column <= 20; ++column)
            EXPECT_EQ(qelt.cell(row, column).background, -1)
                << "row " << row << ", column " << column << "\n" << qelt.screen_text();
    }
}

INSTANTIATE_TEST_SUITE_P(StandardOutput, NarrowTerminal, ::testing::Values(stream::terminal, stream::file),
                         [](const ::testing::TestParamInfo<stream>& info) {
                             return info.param == stream::terminal ? "on_the_terminal" : "to_a_file";
                         });

// A terminal that changes its size reflows or cuts what it shows: qelt
// draws the screen again for the new size, as after a resume.
TEST(Resize, DrawsTheScreenAgainForTheNewSize)
{
    terminal_session qelt(with({}));
    ASSERT_TRUE(qelt.wait_for_row(10, "10", 5)) << qelt.screen_text();
    qelt.resize(30, 100);
    ASSERT_TRUE(qelt.wait_for_clears(2, 5)) << "not drawn again\n" << qelt.screen_text();
    ASSERT_TRUE(qelt.wait_for_row(10, "10", 5)) << qelt.screen_text();
    expect_prompt_screen(qelt, 100);
    qelt.type(" ");
    EXPECT_EQ(qelt.wait_for_exit(5).status, 1);
}

// A sequence is read on only as far as its bytes are already waiting: an
// ESC alone is byte 27, and what comes later is read byte by byte.
TEST(Decision, EscapeAloneIsOneByteAndWhatFollowsLaterIsNotASequence)
{
    terminal_session qelt(with({}));
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 5)) << qelt.screen_text();
    qelt.type("\033");
    ASSERT_TRUE(qelt.wait_for_row(10, "10", 5)) << qelt.screen_text();
    qelt.type("[A ");
    exit_result result = qelt.wait_for_exit(10);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(qelt.row_text(10), "10 9 8");
}

// ENTER typed into the terminal during the countdown must reach the program
// as 13, not as a translated line feed, and an LF typed then stays 10.
TEST(Decision, EnterTypedDuringTheCountdownExecutes)
{
    terminal_session qelt(with({}));
    ASSERT_TRUE(qelt.wait_for_row(10, "10", 5)) << qelt.screen_text();
    qelt.type("\n");
    ASSERT_TRUE(qelt.wait_for_row(10, "10 9", 5)) << qelt.screen_text();
    qelt.type("\r");
    exit_result result = qelt.wait_for_exit(5);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(qelt.row_text(10), std::string(all_numbers));
    EXPECT_EQ(qelt.row_text(12), expect::execute_message);
}

struct input_file_case : table::named_case {
    std::vector<std::string> arguments;
    std::string contents;
    int status;
    const char* numbers;
};

class StdinFrom : public ::testing::TestWithParam<input_file_case> {};

TEST_P(StdinFrom, FileBytesAreReadInOrderAndItsEndIsNoKey)
{
    const input_file_case& c = GetParam();
    std::string input = temporary_file(c.contents);
    launch how = with(c.arguments);
    how.input = stream::file;
    how.stdin_file = input;
    terminal_session qelt(how);
    exit_result result = qelt.wait_for_exit(20);
    unlink(input.c_str());
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(qelt.row_text(10), c.numbers);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StdinFrom,
    ::testing::Values(
        input_file_case{"space", {"0"}, " ", 1, ""},
        input_file_case{"bytes_then_enter", {"1"}, "abc\r ", 0, "10"},
        input_file_case{"bytes_then_space", {"1"}, "abc \r", 1, "10"},
        input_file_case{"empty_runs_out", {"0"}, "", 0, "10 9 8 7 6 5 4 3 2 1 0"},
        input_file_case{"timed_letter_then_space", {}, "a ", 1, "10"}),
    table::case_name());

TEST(StdoutToFile, GetsTheLineBreaksAndTheScreenGetsNone)
{
    std::string output = temporary_file("");
    launch how = with({"0"}, 40);
    how.output = stream::file;
    how.stdout_file = output;
    terminal_session qelt(how);
    exit_result result = qelt.wait_for_exit(10);
    std::string written = file_contents(output);
    unlink(output.c_str());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(written, expect::run_line_breaks);
    EXPECT_EQ(qelt.output().find_first_of("\r\n"), std::string::npos);

    std::string expected = expect::run_on_prompt + expect::all_numbers + " " + expect::execute_message;
    EXPECT_EQ(run_on_text(qelt, 5, 40).substr(0, expected.size()), expected);
}

TEST(TimedRun, RunsOutAfterAboutElevenSeconds)
{
    terminal_session qelt(with({}));
    exit_result result = qelt.wait_for_exit(30);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_GT(result.seconds, 9.5);
    EXPECT_LT(result.seconds, 14.0);
    EXPECT_EQ(qelt.row_text(10), std::string(all_numbers));
    EXPECT_EQ(qelt.row_text(12), expect::execute_message);
}

struct mode_case : table::named_case {
    std::string typed;   // typed once the prompt is drawn
    int signal_number;   // sent once the prompt is drawn
    int expected_signal; // 0: a normal exit
};

class TerminalMode : public ::testing::TestWithParam<mode_case> {};

TEST_P(TerminalMode, IsTheSameAfterExitAsBefore)
{
    const mode_case& c = GetParam();
    terminal_session qelt(with({}));
    struct termios before = qelt.mode_before_start();
    ASSERT_TRUE(qelt.wait_for_row(6, legend_end, 5)) << qelt.screen_text();
    struct termios running = qelt.terminal_mode();
    EXPECT_FALSE(same_mode(before, running)) << "the input mode was never changed";
    // A read never waits for a byte, nor for a moment after one.
    EXPECT_EQ(running.c_cc[VMIN], 0);
    EXPECT_EQ(running.c_cc[VTIME], 0);
    if (!c.typed.empty())
        qelt.type(c.typed);
    if (c.signal_number)
        qelt.send_signal(c.signal_number);
    exit_result result = qelt.wait_for_exit(5);
    EXPECT_EQ(result.signal, c.expected_signal);
    if (c.expected_signal) {
        EXPECT_FALSE(result.exited);
    }
    EXPECT_TRUE(same_mode(before, qelt.terminal_mode()));
    EXPECT_EQ(qelt.output().substr(qelt.output().size() - 4), "\033[0m");
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TerminalMode,
    ::testing::Values(mode_case{"space", " ", 0, 0},
                      mode_case{"sigterm", "", SIGTERM, SIGTERM},
                      mode_case{"ctrl_c", "\x03", 0, SIGINT}),
    table::case_name());

// As the example systemd unit runs it (StandardInput=tty-force): the
// terminal as standard input, output and error, no other descriptor, no
// environment, a session of its own with the terminal as its controlling
// terminal. Both statuses reach systemd. The key is typed before the start:
// a counted run can be over before a key typed later arrives.
TEST(AsASystemdService, GivesBothStatuses)
{
    const std::pair<const char*, int> keys[] = {{" ", 1}, {"\r", 0}, {"", 0}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.second == 1 ? "SPACE" : key.first[0] ? "ENTER" : "no key");
        launch how = typing_ahead({"500"}, key.first);
        how.clean_environment = true;
        terminal_session qelt(how);
        exit_result result = qelt.wait_for_exit(60);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, key.second);
        EXPECT_EQ(qelt.row_text(12), key.second == 0 ? expect::execute_message : expect::stop_message);
        EXPECT_TRUE(same_mode(qelt.mode_before_start(), qelt.terminal_mode()));
    }
}

// The README's picture of the screen is what qelt draws, read back from the
// terminal: the screen after SPACE, three numbers shown, on a terminal whose
// own colours are light grey on black. QELT_UPDATE_PICTURE=1 writes it anew.
TEST(Picture, TheReadmeShowsTheScreenQeltDraws)
{
    terminal_session qelt(with({}));
    ASSERT_TRUE(qelt.wait_for_row(10, "10 9 8", 10)) << qelt.screen_text();
    qelt.type(" ");
    ASSERT_EQ(qelt.wait_for_exit(5).status, 1);
    ASSERT_EQ(qelt.row_text(10), "10 9 8");
    std::string drawn = screen_svg(qelt, 25, 80);
    std::string path = std::string(QELT_SOURCE_DIR) + "/doc/screen.svg";
    if (std::getenv("QELT_UPDATE_PICTURE"))
        std::ofstream(path, std::ios::binary) << drawn;
    EXPECT_EQ(file_contents(path), drawn)
        << "doc/screen.svg no longer shows what qelt draws; run this test with QELT_UPDATE_PICTURE=1";
}

}  // namespace
