// QELT.COM in DOSBox: each case runs in a DOSBox session of its own (no
// display, no sound) on a drive of its own, from a batch file that records
// the exit code and has SCRDUMP.COM write the text screen to a file as
// qelt left it. The helpers KEYS.COM and SETATTR.COM put keystrokes into
// the BIOS keyboard buffer and leave the screen in given colours first.
#include "expectations.h"
#include "palette.h"

#include "named_case.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct dos_screen {
    std::string cells;  // character, attribute, row by row
    int cursor_row = -1, cursor_column = -1, mode = -1, columns = 80, rows = 25;  // from 1, as the tests count

    size_t at(int row, int column) const { return static_cast<size_t>(((row - 1) * columns + column - 1) * 2); }
    char character(int row, int column) const { return cells[at(row, column)]; }
    int attribute(int row, int column) const { return static_cast<unsigned char>(cells[at(row, column) + 1]); }
    std::string row_text(int row) const
    {
        std::string text;
        for (int column = 1; column <= columns; ++column)
            text += character(row, column);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
};

struct dos_run {
    int status = -1;  // the exit code, as IF ERRORLEVEL saw it
    int after_status = -1;  // the exit code of the command run after qelt
    dos_screen screen;
    std::string output;  // OUT.TXT, where a case sends standard output
    double seconds = 0;  // the whole DOSBox session
    std::string ticks_before, ticks_after;  // T1.TXT and T2.TXT, where a case records the BIOS ticks
};

std::string contents_of(const fs::path& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void write_file(const fs::path& name, const std::string& contents)
{
    std::ofstream(name, std::ios::binary) << contents;
}

// A batch file's lines end in CR LF.
std::string batch(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// The ERRORLEVEL of the line before, 0 to 9, into the file. With GOTO, as
// DOSBox opens an IF line's redirection even when the condition is false.
std::vector<std::string> record_errorlevel(const std::string& file, const std::string& label)
{
    std::vector<std::string> lines;
    for (int level = 9; level >= 1; --level)
        lines.push_back("IF ERRORLEVEL " + std::to_string(level) + " GOTO " + label + std::to_string(level));
    lines.push_back("ECHO 0 > " + file);
    lines.push_back("GOTO " + label);
    for (int level = 1; level <= 9; ++level) {
        lines.push_back(":" + label + std::to_string(level));
        lines.push_back("ECHO " + std::to_string(level) + " > " + file);
        lines.push_back("GOTO " + label);
    }
    lines.push_back(":" + label);
    return lines;
}

int status_in(const fs::path& file)
{
    std::string status = contents_of(file);
    return status.empty() ? -1 : status[0] - '0';
}

dos_screen read_screen_dump(const std::string& dump)
{
    dos_screen screen;
    if (dump.size() < 5 || dump.size() != 5 + 2 * static_cast<size_t>(static_cast<unsigned char>(dump[1]))
                                                  * static_cast<unsigned char>(dump[2])) {
        ADD_FAILURE() << "no screen dump";
        screen.cells = std::string(4000, ' ');
        return screen;
    }
    screen.mode = static_cast<unsigned char>(dump[0]);
    screen.columns = static_cast<unsigned char>(dump[1]);
    screen.rows = static_cast<unsigned char>(dump[2]);
    screen.cursor_row = static_cast<unsigned char>(dump[3]) + 1;
    screen.cursor_column = static_cast<unsigned char>(dump[4]) + 1;
    screen.cells = dump.substr(5);
    return screen;
}

// What a DOSBox session runs besides the lines before qelt and its command
// line: files put on the drive first, a command run after qelt whose
// ERRORLEVEL is recorded too, the machine DOSBox emulates, the program run
// in place of QELT.COM, and keys typed into DOSBox's window (xdotool's
// names) once a line before has written READY.TXT. Without keys DOSBox
// runs with no display at all.
struct session {
    std::vector<std::pair<std::string, std::string>> files = {};
    std::string after = "";
    std::string machine = "svga_s3";
    std::string program = "QELT.COM";
    std::vector<std::string> keys = {};
};

// A word of a shell's command line, in single quotes.
std::string quoted(const std::string& word)
{
    std::string text = "'";
    for (char c : word)
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// Runs the lines, then QELT.COM with the command line, in DOSBox.
dos_run run_in_dosbox(const std::vector<std::string>& before, const std::string& command_line,
                      const session& how = {})
{
    fs::path drive = fs::temp_directory_path() / ("qelt-dos-" + std::to_string(getpid()) + "-"
                                                  + std::to_string(std::rand()));
    fs::create_directories(drive);
    fs::path build = QELT_DOS_BUILD;
    fs::copy_file(build / "QELT.COM", drive / "QELT.COM");
    for (const char* helper : {"KEYS.COM", "SETATTR.COM", "FILLSCR.COM", "KEYWAIT.COM", "SCRDUMP.COM", "QELT286.COM",
                               "LOWMEM.COM", "TICKS.COM", "AWAITKEY.COM", "SIMBREAK.COM", "SCANLOG.COM"})
        fs::copy_file(build / "tests/dos/helpers" / helper, drive / helper);
    for (const auto& file : how.files)
        write_file(drive / file.first, file.second);
    std::vector<std::string> lines = {"@ECHO OFF"};
    lines.insert(lines.end(), before.begin(), before.end());
    lines.push_back(how.program + command_line);
    for (const std::string& line : record_errorlevel("RC.TXT", "QELT"))
        lines.push_back(line);
    if (!how.after.empty()) {
        lines.push_back(how.after);
        for (const std::string& line : record_errorlevel("AFTER.TXT", "AFTER"))
            lines.push_back(line);
    }
    lines.push_back("SCRDUMP SCREEN.DAT");
    write_file(drive / "TEST.BAT", batch(lines));
    write_file(drive / "dosbox.conf", "[dosbox]\nmachine=" + how.machine + "\n[cpu]\ncycles=max\n[autoexec]\nmount c \""
                                          + drive.string() + "\"\nc:\ncall TEST.BAT\nexit\n");
    // Headless, with a home of its own for the settings DOSBox writes; or in
    // a window of its own, to type keys into.
    std::string command = "cd " + quoted(drive.string()) + " && HOME=" + quoted(drive.string())
        + " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 90 dosbox -conf dosbox.conf -noconsole -exit"
          " >dosbox.log 2>&1";
    if (!how.keys.empty()) {
        command = quoted(QELT_DOS_TESTS "/run-in-window") + " " + quoted(drive.string());
        for (const std::string& key : how.keys)
            command += " " + quoted(key);
    }
    auto start = std::chrono::steady_clock::now();
    int finished = std::system(command.c_str());
    dos_run result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(finished, 0) << contents_of(drive / "dosbox.log");
    result.status = status_in(drive / "RC.TXT");
    result.after_status = status_in(drive / "AFTER.TXT");
    result.screen = read_screen_dump(contents_of(drive / "SCREEN.DAT"));
    result.output = contents_of(drive / "OUT.TXT");
    result.ticks_before = contents_of(drive / "T1.TXT");
    result.ticks_after = contents_of(drive / "T2.TXT");
    fs::remove_all(drive);
    return result;
}

// Rows 1 to 9 cell by cell, as the prompt stands on a screen first cleared
// in the initial attribute.
void expect_prompt(const dos_screen& screen, int initial)
{
    struct span {
        int row, column;
        std::string text;
        int attribute;
    };
    const span spans[] = {
        {3, 1, "QELT ", (initial & 0x70) | white},
        {3, 6, "v1.02", light_grey},
        {3, 11, expect::attribution, dark_grey},
        {5, 1, "   [SPACE]  ", light_cyan},
        {5, 13, "Stop execution.", light_grey},
        {6, 1, "   [ENTER]  ", light_cyan},
        {6, 13, "Execute immediately.", light_grey},
    };
    std::vector<std::string> text(10, std::string(81, ' '));
    std::vector<std::vector<int>> attributes(10, std::vector<int>(81, initial));
    for (const span& s : spans) {
        for (size_t i = 0; i < s.text.size(); ++i) {
            text[s.row][s.column + i] = s.text[i];
            attributes[s.row][s.column + i] = s.attribute;
        }
    }
    for (int row = 1; row <= 9; ++row) {
        for (int column = 1; column <= 80; ++column) {
            SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
            EXPECT_EQ(screen.character(row, column), text[row][column]);
            EXPECT_EQ(screen.attribute(row, column), attributes[row][column]);
        }
    }
}

struct screen_case : table::named_case {
    std::vector<std::string> before;
    std::string command_line;
    std::string input;  // IN.TXT
    int status;
    const char* numbers;
    int initial;  // the attribute the prompt's empty cells keep
};

class Screen : public ::testing::TestWithParam<screen_case> {};

// The screen after exit: the prompt, the countdown row, the ending on row
// 12 and the cursor on row 14, in text mode 3.
TEST_P(Screen, StandsCellByCellAfterTheEnding)
{
    const screen_case& c = GetParam();
    dos_run run = run_in_dosbox(c.before, c.command_line, {{{"IN.TXT", c.input}}});
    EXPECT_EQ(run.status, c.status);
    const dos_screen& screen = run.screen;
    EXPECT_EQ(screen.mode, 3);
    EXPECT_EQ(screen.columns, 80);
    expect_prompt(screen, c.initial);
    EXPECT_EQ(screen.row_text(10), c.numbers);
    // The numbers and the blank behind each, in dark grey on black.
    int drawn = std::string(c.numbers).empty() ? 0 : static_cast<int>(std::string(c.numbers).size()) + 1;
    for (int column = 1; column <= drawn; ++column)
        EXPECT_EQ(screen.attribute(10, column), dark_grey) << column;
    EXPECT_EQ(screen.row_text(11), "");
    EXPECT_EQ(screen.attribute(11, 1), c.initial);
    EXPECT_EQ(screen.row_text(12), c.status == 0 ? expect::execute_message : expect::stop_message);
    EXPECT_EQ(screen.attribute(12, 1), c.status == 0 ? cyan : yellow);
    EXPECT_EQ(screen.cursor_row, 14);
    EXPECT_EQ(screen.cursor_column, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Screen,
    ::testing::Values(
        screen_case{"space_from_a_file", {"SETATTR 1E"}, " 0 < IN.TXT", " ", 1, "", 0x1E},
        screen_case{"cr_from_a_file", {"SETATTR 1E"}, " 0 < IN.TXT", "\r", 0, "", 0x1E},
        screen_case{"ignored_bytes_run_out", {"SETATTR 1E"}, " 0 < IN.TXT", "abc\n\x1b", 0,
                    "10 9 8 7 6 5 4 3 2 1 0", 0x1E},
        screen_case{"letter_then_space_counted", {"SETATTR 07"}, " 1 < IN.TXT", "xyz ", 1, "10", 0x07},
        screen_case{"blinking_cell_under_the_cursor", {"SETATTR 9E"}, " 0 < IN.TXT", " ", 1, "", 0x1E},
        screen_case{"graphics_mode_becomes_text_mode", {"SETATTR 1E 13"}, " 0 < IN.TXT", " ", 1, "", 0x07},
        // Keystrokes in the BIOS keyboard buffer before qelt starts.
        screen_case{"space_typed_ahead_timed", {"SETATTR 1E", "KEYS 3920"}, "", "", 1, "", 0x1E},
        screen_case{"enter_typed_ahead_timed", {"SETATTR 1E", "KEYS 1C0D"}, "", "", 0, "", 0x1E},
        screen_case{"up_then_space_typed_ahead", {"SETATTR 1E", "KEYS 4800 3920"}, " 0", "", 1, "10 9", 0x1E},
        screen_case{"f5_then_enter_typed_ahead", {"SETATTR 1E", "KEYS 3F00 1C0D"}, " 0", "", 0, "10 9", 0x1E},
        screen_case{"large_count_ends_by_itself", {"SETATTR 1E"}, " 99999 < IN.TXT", "", 0,
                    "10 9 8 7 6 5 4 3 2 1 0", 0x1E}),
    table::case_name());

TEST(StdoutToAFile, GetsTheLineBreaksAndTheTextsRunOn)
{
    dos_run run = run_in_dosbox({"SETATTR 1E"}, " 0 < IN.TXT > OUT.TXT", {{{"IN.TXT", ""}}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, expect::run_line_breaks);
    std::string shown;
    for (int row = 1; row <= 2; ++row)
        for (int column = 1; column <= 80; ++column)
            shown += run.screen.character(row, column);
    std::string expected = expect::run_on_prompt + expect::all_numbers + " " + expect::execute_message;
    EXPECT_EQ(shown.substr(0, expected.size()), expected);
    EXPECT_EQ(shown.find_first_not_of(' ', expected.size()), std::string::npos);
}

struct argument_case : table::named_case {
    std::string arguments;  // as typed behind QELT.COM
    int count;
};

class Argument : public ::testing::TestWithParam<argument_case> {};

// The count shows in where a SPACE is read: behind `count` other bytes it
// is the last poll of the first step, behind count + 1 the first poll of
// the second.
TEST_P(Argument, GivesTheCountOfItsLeadingNumber)
{
    const argument_case& c = GetParam();
    for (int extra : {0, 1}) {
        std::string input = std::string(static_cast<size_t>(c.count + extra), 'x') + " ";
        dos_run run = run_in_dosbox({}, " " + c.arguments + " < IN.TXT", {{{"IN.TXT", input}}});
        EXPECT_EQ(run.status, 1) << extra;
        EXPECT_EQ(run.screen.row_text(10), extra ? "10" : "") << extra;
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, Argument,
    ::testing::Values(argument_case{"quoted_blanks_then_5", "\"   5\"", 5},
                      argument_case{"empty_quotes_then_5", "\"\" 5", 5},
                      argument_case{"quoted_5_7", "\"5 7\"", 5},
                      argument_case{"abc_is_0", "abc", 0},
                      argument_case{"tab_then_3", "\t3", 3}),
    table::case_name());

// Without an argument and without a key: eleven steps of a second each.
TEST(TimedRun, RunsOutAfterAboutElevenSeconds)
{
    dos_run run = run_in_dosbox({"SETATTR 07"}, " < IN.TXT", {{{"IN.TXT", ""}}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.screen.row_text(10), expect::all_numbers);
    EXPECT_GT(run.seconds, 9.5);
    EXPECT_LT(run.seconds, 20.0);
}

// Timed by the clock DOS keeps, which the emulation keeps whatever the
// host's load: eleven one-second steps aimed from the first one's start
// take eleven seconds within a tick or so (200.3 ticks), where steps each
// aimed from their own start took up to half a second more.
TEST(TimedRun, KeepsToElevenSecondsOfTheDosClock)
{
    dos_run run = run_in_dosbox({"SETATTR 07", "TICKS > T1.TXT"}, " < IN.TXT", {{{"IN.TXT", ""}}, "TICKS > T2.TXT"});
    EXPECT_EQ(run.status, 0);
    long before = std::atol(run.ticks_before.c_str()), after = std::atol(run.ticks_after.c_str());
    ASSERT_GT(before, 0) << "no tick count";
    EXPECT_GE(after - before, 199);
    EXPECT_LE(after - before, 202);
}

// On a monochrome adapter (Hercules, text mode 7) black on black shows
// nothing: the dark grey of the attribution and of the countdown must be
// drawn as normal text.
TEST(Monochrome, EveryCharacterOfTheBannerAndTheCountdownIsVisible)
{
    dos_run run = run_in_dosbox({}, " 0 < IN.TXT", {{{"IN.TXT", ""}}, "", "hercules"});
    EXPECT_EQ(run.status, 0);
    const dos_screen& screen = run.screen;
    ASSERT_EQ(screen.mode, 7);
    EXPECT_EQ(screen.row_text(3), "QELT v1.02" + expect::attribution);
    EXPECT_EQ(screen.row_text(10), expect::all_numbers);
    for (int row : {3, 10}) {
        for (int column = 1; column <= static_cast<int>(screen.row_text(row).size()); ++column) {
            if (screen.character(row, column) == ' ')
                continue;
            SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
            EXPECT_NE(screen.attribute(row, column) & 0x77, 0) << "black on black";
        }
    }
}

// An extended key is read whole: with its 0 read by the last look, its code
// must not be left for the program after qelt.
TEST(ExtendedKey, ReadByTheLastLookLeavesNothingBehind)
{
    std::string keys = "KEYS";
    for (int i = 0; i < 10; ++i)
        keys += " 2D78";
    keys += " 3F00";
    dos_run run = run_in_dosbox({"SETATTR 07", keys}, " 0", {{}, "KEYWAIT"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.screen.row_text(10), expect::all_numbers);
    EXPECT_EQ(run.after_status, 0) << "a key was left waiting";
}

// A 50-row screen full of text: every row is cleared, and the prompt stands
// where it stands on 25 rows.
TEST(FiftyRows, AreAllClearedAndThePromptStaysInItsPlace)
{
    dos_run run = run_in_dosbox({"FILLSCR 50"}, " 0 < IN.TXT", {{{"IN.TXT", " "}}});
    EXPECT_EQ(run.status, 1);
    const dos_screen& screen = run.screen;
    ASSERT_EQ(screen.rows, 50);
    EXPECT_EQ(screen.row_text(3), "QELT v1.02" + expect::attribution);
    EXPECT_EQ(screen.row_text(12), expect::stop_message);
    for (int row = 1; row <= 50; ++row) {
        if (row != 3 && row != 5 && row != 6 && row != 12) {
            EXPECT_EQ(screen.row_text(row), "") << "row " << row;
        }
    }
}

// Below the 386, QELT.COM says what it needs and ends with ERRORLEVEL 2,
// which no batch file takes for "go". QELT286.COM is QELT.COM told that
// its processor is older than that.
TEST(OldProcessor, GetsOneLineAndAnErrorlevelThatIsNotGo)
{
    dos_run run = run_in_dosbox({}, " > OUT.TXT", {{}, "", "svga_s3", "QELT286.COM"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "QELT needs an 80386 processor or later.\r\n");
}

// Keys that an older BIOS's read skips, or that only an enhanced keyboard
// has: on every machine DOSBox emulates the look at the keyboard and the
// read agree about them, so none makes QELT wait. With a code, a key costs
// its two looks; where the BIOS has no such key, none.
class EveryMachine : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryMachine, NoKeyMakesQeltWait)
{
    // F11, F12, Ctrl+Up and Alt+Up, the gray keys as the enhanced keyboard
    // gives them (E0h), then SPACE
    dos_run run = run_in_dosbox({"SETATTR 07", "KEYS 8500 8600 8DE0 98E0 48E0 3920"}, " 0", {{}, "", GetParam()});
    EXPECT_EQ(run.status, 1);
    EXPECT_LT(run.seconds, 60) << "frozen";
    // Counted with 0, a look a step: each of the five keys costs its two
    // looks, on every machine type (DOSBox's BIOS marks every one's
    // keyboard enhanced), so SPACE comes at the eleventh, before the 0. A
    // read that did not match the enhanced look would skip keys.
    EXPECT_EQ(run.screen.row_text(10), "10 9 8 7 6 5 4 3 2 1");
}

INSTANTIATE_TEST_SUITE_P(Machines, EveryMachine,
                         ::testing::Values("hercules", "cga", "tandy", "pcjr", "ega", "vgaonly", "svga_s3"));

struct break_case : table::named_case {
    std::string keys;
    std::string command_line;
};

class Break : public ::testing::TestWithParam<break_case> {};

// A break draws no ending, and the countdown's line is ended: what the
// batch file says next starts a line of its own.
void expect_ended_by_break(const dos_run& run)
{
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.screen.row_text(12), "") << "no ending was drawn";
    EXPECT_EQ(run.screen.cursor_row, 11);
    EXPECT_EQ(run.screen.cursor_column, 1);
}

// Ctrl+C ends QELT with ERRORLEVEL 3, which no batch file takes for "go",
// in either pacing and behind other keys.
TEST_P(Break, EndsWithErrorlevelThree)
{
    const break_case& c = GetParam();
    expect_ended_by_break(run_in_dosbox({"SETATTR 07", "KEYS " + c.keys}, c.command_line));
}

INSTANTIATE_TEST_SUITE_P(Keys, Break,
                         ::testing::Values(break_case{"ctrl_c_counted", "2E03", " 0"},
                                           break_case{"ctrl_c_timed", "2E03", ""},
                                           break_case{"ctrl_c_behind_a_letter", "2D78 2E03", " 0"}),
                         table::case_name());

struct simulated_break_case : table::named_case {
    std::string what;  // SIMBREAK's first argument
};

class SimulatedBreak : public ::testing::TestWithParam<simulated_break_case> {};

// What a real PC does on Ctrl+Break, each way on its own and all of them
// together, done by SIMBREAK.COM 24 ticks (1.3 s) into a timed countdown;
// and DOS's call of the Ctrl+C handler, which DOSBox's DOS never makes.
TEST_P(SimulatedBreak, EndsWithErrorlevelThree)
{
    dos_run run = run_in_dosbox({"SETATTR 07", "SIMBREAK " + GetParam().what + " 18"}, "");
    expect_ended_by_break(run);
    EXPECT_NE(run.screen.row_text(10), "") << "the break came before the countdown";
}

INSTANTIATE_TEST_SUITE_P(Ways, SimulatedBreak,
                         ::testing::Values(simulated_break_case{"break_flag", "1"},
                                           simulated_break_case{"0000h_in_the_key_buffer", "2"},
                                           simulated_break_case{"bios_break_interrupt", "4"},
                                           simulated_break_case{"all_that_a_bios_does", "7"},
                                           simulated_break_case{"dos_ctrl_c_interrupt", "8"}),
                         table::case_name());

// A Ctrl+Break from before QELT started is no break: the BIOS's flag is
// never cleared by itself.
TEST(SimulatedBreak, FromBeforeTheStartIsNoBreak)
{
    dos_run run = run_in_dosbox({"SETATTR 07", "SIMBREAK 1 1", "SCANLOG 3 > NUL"}, " 0 < IN.TXT", {{{"IN.TXT", ""}}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.screen.row_text(10), expect::all_numbers);
}

struct typed_case : table::named_case {
    std::vector<std::string> keys;  // xdotool's names
    int status;
    bool runs_out;  // the countdown runs out to 0 first
};

class Typed : public ::testing::TestWithParam<typed_case> {};

// Keys typed into DOSBox's window 2.5 s into a timed countdown, as an
// operator types them: through DOSBox's keyboard, its interrupt and its
// BIOS. Ctrl+Break reaches no program there but as Ctrl with Pause's
// bytes, which QELT reads as the keyboard sends them.
TEST_P(Typed, EndTheCountdownAsTheOperatorMeantThem)
{
    const typed_case& c = GetParam();
    session how;
    how.keys = c.keys;
    dos_run run = run_in_dosbox({"SETATTR 07", "ECHO x > READY.TXT"}, "", how);
    if (c.status == 3)
        expect_ended_by_break(run);
    else
        EXPECT_EQ(run.status, c.status);
    std::string numbers = run.screen.row_text(10);
    EXPECT_NE(numbers, "") << "typed before the countdown";
    EXPECT_EQ(numbers == expect::all_numbers, c.runs_out) << numbers;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Typed,
    ::testing::Values(typed_case{"space", {"space"}, 1, false}, typed_case{"enter", {"Return"}, 0, false},
                      typed_case{"letter_then_space", {"x", "space"}, 1, false},
                      typed_case{"ctrl_c", {"ctrl+c"}, 3, false}, typed_case{"ctrl_pause", {"ctrl+Pause"}, 3, false},
                      typed_case{"ctrl_break", {"ctrl+Break"}, 3, false},
                      typed_case{"ctrl_scroll_lock", {"ctrl+Scroll_Lock"}, 3, false},
                      // Pause halts the machine until a key, which it swallows
                      typed_case{"pause_then_space", {"Pause", "space"}, 0, true}),
    table::case_name());

struct typed_ahead_case : table::named_case {
    std::string machine;
    const char* numbers;
};

class TypedAhead : public ::testing::TestWithParam<typed_ahead_case> {};

// F11, F12, Ctrl+Up, Alt+Up and the gray Up typed into the window, then
// SPACE, all before a countdown counted with 0 starts: a look a step, and
// each key with a code costs its two looks, so SPACE comes at the eleventh.
// PCjr's BIOS has a key of its own for Alt+Up, 08h (a character, as
// Ctrl+H), which costs one look: SPACE comes at the tenth.
TEST_P(TypedAhead, ExtendedKeysCostTheirLooksOnEveryMachine)
{
    const typed_ahead_case& c = GetParam();
    session how;
    how.machine = c.machine;
    how.keys = {"F11", "F12", "ctrl+Up", "alt+Up", "Up", "space"};
    dos_run run = run_in_dosbox({"SETATTR 07", "ECHO x > READY.TXT", "AWAITKEY 20"}, " 0", how);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.screen.row_text(10), c.numbers);
}

INSTANTIATE_TEST_SUITE_P(Machines, TypedAhead,
                         ::testing::Values(typed_ahead_case{"hercules", "hercules", "10 9 8 7 6 5 4 3 2 1"},
                                           typed_ahead_case{"cga", "cga", "10 9 8 7 6 5 4 3 2 1"},
                                           typed_ahead_case{"tandy", "tandy", "10 9 8 7 6 5 4 3 2 1"},
                                           typed_ahead_case{"pcjr", "pcjr", "10 9 8 7 6 5 4 3 2"},
                                           typed_ahead_case{"ega", "ega", "10 9 8 7 6 5 4 3 2 1"},
                                           typed_ahead_case{"vgaonly", "vgaonly", "10 9 8 7 6 5 4 3 2 1"},
                                           typed_ahead_case{"svga_s3", "svga_s3", "10 9 8 7 6 5 4 3 2 1"}),
                         table::case_name());

// Alt+D is 0, 20h: its second byte is no SPACE. It costs its two looks, and
// the SPACE behind it is read at the third.
TEST(ExtendedKey, WhoseCodeIsThatOfSpaceIsNoSpace)
{
    dos_run run = run_in_dosbox({"SETATTR 07", "KEYS 2000 3920"}, " 0");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.screen.row_text(10), "10 9");
}

// What QELT.COM needs, in bytes from its program segment prefix, as its
// link map gives it.
long memory_needed()
{
    std::ifstream map(fs::path(QELT_DOS_BUILD) / "QELT.map");
    std::string line;
    while (std::getline(map, line)) {
        size_t at = line.find("__memory_paragraphs = ");
        if (at != std::string::npos)
            return 16 * std::stol(line.substr(0, at), nullptr, 16);
    }
    return -1;
}

struct memory_case : table::named_case {
    long bytes_beside_need;  // the memory left free, less what QELT needs
    int status;
};

class ShortOfMemory : public ::testing::TestWithParam<memory_case> {};

// With less memory than it needs QELT says so in one line and ends with
// ERRORLEVEL 4, having written nothing beyond its block: DOS's chain of
// memory blocks is intact after it (LOWMEM gives 9 otherwise).
TEST_P(ShortOfMemory, EndsWithErrorlevelFourAndLeavesDosIntact)
{
    const memory_case& c = GetParam();
    long needed = memory_needed();
    ASSERT_GT(needed, 0) << "no __memory_paragraphs in QELT.map";
    char free_bytes[8];
    std::snprintf(free_bytes, sizeof free_bytes, "%lX", needed + c.bytes_beside_need);
    dos_run run = run_in_dosbox({"SETATTR 07"}, " 0 < IN.TXT > OUT.TXT",
                                {{{"IN.TXT", ""}}, "", "svga_s3", std::string("LOWMEM ") + free_bytes + " QELT.COM"});
    EXPECT_EQ(run.status, c.status) << free_bytes << "h bytes free";
    if (c.status == 4) {
        EXPECT_EQ(run.output, "QELT has too little memory: free some and start it again.\r\n");
    }
}

// Far too little, and DOS cannot load QELT.COM at all (LOWMEM's 8). LOWMEM
// gives QELT a block of exactly the size asked for.
INSTANTIATE_TEST_SUITE_P(Sizes, ShortOfMemory,
                         ::testing::Values(memory_case{"too_little_to_load", -8192, 8},
                                           memory_case{"a_kilobyte_short", -1024, 4},
                                           memory_case{"a_paragraph_short", -16, 4},
                                           memory_case{"exactly_the_need", 0, 0},
                                           memory_case{"a_kilobyte_more", 1024, 0},
                                           memory_case{"plenty", 16384, 0}),
                         table::case_name());

}  // namespace
