// qelt.exe on a real console. This test program owns the console (it is
// started by wineconsole, under a virtual X display in CI), starts qelt.exe
// on it, writes key events into the console's input and reads every cell's
// character and attribute back. Its own report goes to the file named by
// --log, since the console is the screen under test.
#include "expectations.h"
#include "palette.h"

#include "named_case.h"
#include "wine_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

namespace {

HANDLE console_input()
{
    static HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    return input;
}

HANDLE console_output()
{
    static HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    return output;
}

CONSOLE_SCREEN_BUFFER_INFO screen_info()
{
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    GetConsoleScreenBufferInfo(console_output(), &info);
    return info;
}

DWORD input_mode()
{
    DWORD mode = 0;
    GetConsoleMode(console_input(), &mode);
    return mode;
}

// Rows and columns counted from 1, from the window's top-left corner.
COORD at(int row, int column)
{
    SMALL_RECT window = screen_info().srWindow;
    return COORD{static_cast<SHORT>(window.Left + column - 1), static_cast<SHORT>(window.Top + row - 1)};
}

int width()
{
    SMALL_RECT window = screen_info().srWindow;
    return window.Right - window.Left + 1;
}

std::string row_text(int row)
{
    std::vector<char> text(static_cast<size_t>(width()));
    DWORD got = 0;
    ReadConsoleOutputCharacterA(console_output(), text.data(), static_cast<DWORD>(text.size()), at(row, 1), &got);
    std::string shown(text.data(), got);
    shown.erase(shown.find_last_not_of(' ') + 1);
    return shown;
}

std::vector<WORD> row_attributes(int row)
{
    std::vector<WORD> attributes(static_cast<size_t>(width()));
    DWORD got = 0;
    ReadConsoleOutputAttribute(console_output(), attributes.data(), static_cast<DWORD>(attributes.size()),
                               at(row, 1), &got);
    attributes.resize(got);
    return attributes;
}

// The console as a previous program left it: cleared in these attributes,
// no keys waiting, the cursor at the top-left corner.
void prepare_console(WORD attributes)
{
    SetConsoleTextAttribute(console_output(), attributes);
    CONSOLE_SCREEN_BUFFER_INFO info = screen_info();
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterA(console_output(), ' ', cells, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(console_output(), attributes, cells, COORD{0, 0}, &done);
    SetConsoleCursorPosition(console_output(), COORD{0, 0});
    FlushConsoleInputBuffer(console_input());
}

// One key pressed and released; `repeat` is the press's repeat count, as a
// console gives a held key.
struct key {
    WORD virtual_key;
    char character;
    DWORD modifiers;
    WORD repeat = 1;
    WORD scan_code = 0;  // 0: the virtual key's own
};

const key enter = {VK_RETURN, '\r', 0};
const key space = {VK_SPACE, ' ', 0};

void press(const key& k)
{
    INPUT_RECORD records[2] = {};
    for (int i = 0; i < 2; ++i) {
        records[i].EventType = KEY_EVENT;
        KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
        event.bKeyDown = i == 0;
        event.wRepeatCount = i == 0 ? k.repeat : 1;
        event.wVirtualKeyCode = k.virtual_key;
        event.wVirtualScanCode =
            k.scan_code ? k.scan_code : static_cast<WORD>(MapVirtualKeyA(k.virtual_key, MAPVK_VK_TO_VSC));
        event.uChar.AsciiChar = k.character;
        event.dwControlKeyState = k.modifiers;
    }
    DWORD written = 0;
    WriteConsoleInputA(console_input(), records, 2, &written);
}

void press(const std::vector<key>& keys)
{
    for (const key& k : keys)
        press(k);
}

HANDLE inheritable(HANDLE handle)
{
    HANDLE copy = INVALID_HANDLE_VALUE;
    DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
    return copy;
}

double seconds_now()
{
    return static_cast<double>(GetTickCount64()) / 1000;
}

// qelt.exe on this console. Standard input and output are the console
// unless a file is named for them.
class qelt_on_console {
public:
    explicit qelt_on_console(const std::string& rest, const std::string& stdin_file = "",
                             const std::string& stdout_file = "")
    {
        in_ = stdin_file.empty() ? inheritable(console_input()) : inheritable_file(stdin_file, file_use::read);
        out_ = stdout_file.empty() ? inheritable(console_output()) : inheritable_file(stdout_file, file_use::write);
        err_ = inheritable(console_output());
        // On this console: no flags that would detach it.
        started_ = start_qelt(rest, in_, out_, err_, 0, &process_);
        EXPECT_TRUE(started_) << "CreateProcess failed: " << GetLastError();
    }
    ~qelt_on_console()
    {
        if (started_) {
            if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0)
                TerminateProcess(process_.hProcess, 9998);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
        for (HANDLE handle : {in_, out_, err_})
            CloseHandle(handle);
    }
    qelt_on_console(const qelt_on_console&) = delete;
    qelt_on_console& operator=(const qelt_on_console&) = delete;

    // The exit code, or 9999 if it did not end in time.
    DWORD wait_for_exit(double seconds)
    {
        DWORD status = 9999;
        if (started_ && WaitForSingleObject(process_.hProcess, static_cast<DWORD>(seconds * 1000)) == WAIT_OBJECT_0)
            GetExitCodeProcess(process_.hProcess, &status);
        return status;
    }

private:
    PROCESS_INFORMATION process_ = {};
    bool started_ = false;
    HANDLE in_ = INVALID_HANDLE_VALUE, out_ = INVALID_HANDLE_VALUE, err_ = INVALID_HANDLE_VALUE;
};

// Polls the screen until the row shows the text from column 1.
bool wait_for_row(int row, const std::string& text, double seconds)
{
    double deadline = seconds_now() + seconds;
    while (row_text(row).compare(0, text.size(), text) != 0) {
        if (seconds_now() > deadline)
            return false;
        Sleep(5);
    }
    return true;
}

constexpr WORD yellow_on_blue = 0x1E;
constexpr WORD on_blue = 0x10;

// Cells of a row from column `first`, each with its attribute.
void expect_cells(int row, int first, const std::string& text, WORD attribute)
{
    std::string shown = row_text(row);
    std::vector<WORD> attributes = row_attributes(row);
    for (size_t i = 0; i < text.size(); ++i) {
        size_t column = first - 1 + i;
        SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column + 1));
        EXPECT_EQ(column < shown.size() ? shown[column] : ' ', text[i]);
        ASSERT_LT(column, attributes.size());
        EXPECT_EQ(attributes[column], attribute);
    }
}

// The rest of the row, from column `first`, blank in the attribute.
void expect_blank_from(int row, int first, WORD attribute)
{
    expect_cells(row, first, std::string(static_cast<size_t>(width() - first + 1), ' '), attribute);
}

// The prompt screen on rows 1 to 9, started from yellow on blue.
void expect_prompt_screen()
{
    for (int row : {1, 2, 4, 7, 8, 9})
        expect_blank_from(row, 1, yellow_on_blue);
    expect_cells(3, 1, "QELT ", on_blue | white);
    expect_cells(3, 6, "v1.02", light_grey);
    expect_cells(3, 11, expect::attribution, dark_grey);
    expect_blank_from(3, 39, yellow_on_blue);
    expect_cells(5, 1, "   [SPACE]  ", light_cyan);
    expect_cells(5, 13, "Stop execution.", light_grey);
    expect_blank_from(5, 28, yellow_on_blue);
    expect_cells(6, 1, "   [ENTER]  ", light_cyan);
    expect_cells(6, 13, "Execute immediately.", light_grey);
    expect_blank_from(6, 33, yellow_on_blue);
}

// After every ending: the message in its colours on row 12, the row between
// untouched, the cursor on row 14, and the console as it was found.
void expect_ending(DWORD status, DWORD mode_before)
{
    bool execute = status == 0;
    expect_cells(12, 1, execute ? expect::execute_message : expect::stop_message, execute ? cyan : yellow);
    expect_blank_from(11, 1, yellow_on_blue);
    COORD cursor = screen_info().dwCursorPosition;
    COORD row_14 = at(14, 1);
    EXPECT_EQ(cursor.X, row_14.X);
    EXPECT_EQ(cursor.Y, row_14.Y);
    EXPECT_EQ(input_mode(), mode_before);
    EXPECT_EQ(screen_info().wAttributes, yellow_on_blue);
}

class Console : public ::testing::Test {
protected:
    void SetUp() override
    {
        prepare_console(yellow_on_blue);
        mode_before = input_mode();
    }
    DWORD mode_before = 0;
};

TEST_F(Console, ShowsThePromptCellByCellAndTheCountdownInItsColours)
{
    qelt_on_console qelt("");
    ASSERT_TRUE(wait_for_row(6, "   [ENTER]  Execute immediately.", 10)) << row_text(6);
    expect_prompt_screen();
    EXPECT_NE(input_mode(), mode_before) << "keys are read one at a time, unechoed";
    ASSERT_TRUE(wait_for_row(10, "10 9", 10)) << row_text(10);
    expect_cells(10, 1, "10 9 ", dark_grey);
    press(space);
    DWORD status = qelt.wait_for_exit(10);
    EXPECT_EQ(status, 1u);
    expect_prompt_screen();
    expect_ending(status, mode_before);
}

struct key_case : table::named_case {
    const char* rest;           // the command line behind the program's name
    std::vector<key> ahead;     // typed before the start
    std::vector<key> later;     // typed once the prompt stands
    DWORD status;
    const char* numbers;        // the countdown row at the end; nullptr: any
};

const key up = {VK_UP, 0, ENHANCED_KEY};
const key f5 = {VK_F5, 0, 0};
const key ctrl_equals = {VK_OEM_PLUS, 0, LEFT_CTRL_PRESSED};
const key ctrl_alt_d = {'D', 0, LEFT_CTRL_PRESSED | LEFT_ALT_PRESSED};
const key ctrl_left = {VK_LEFT, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY};
const key letter_x = {'X', 'x', 0};
// wine gives Alt with a letter as the letter with the Alt flag, and
// Shift+Tab as TAB with Shift.
const key alt_x = {'X', 'x', LEFT_ALT_PRESSED, 1, 0x2D};
const key alt_d = {'D', 'd', LEFT_ALT_PRESSED, 1, 0x20};
const key shift_tab = {VK_TAB, '\t', SHIFT_PRESSED, 1, 0x0F};
const key x_held_for_twelve = {'X', 'x', 0, 12};

class Keys : public Console, public ::testing::WithParamInterface<key_case> {};

// A key without a character costs the checks the PC gives it: two for a
// key of the table (0, then its code), none for any other.
TEST_P(Keys, DecideAtTheCheckTheirBytesGive)
{
    const key_case& c = GetParam();
    press(c.ahead);
    qelt_on_console qelt(c.rest);
    if (!c.later.empty()) {
        ASSERT_TRUE(wait_for_row(6, "   [ENTER]  Execute immediately.", 10)) << row_text(6);
        press(c.later);
    }
    DWORD status = qelt.wait_for_exit(20);
    EXPECT_EQ(status, c.status);
    if (c.numbers) {
        EXPECT_EQ(row_text(10), c.numbers);
    }
    expect_ending(status, mode_before);
}

INSTANTIATE_TEST_SUITE_P(
    Events, Keys,
    ::testing::Values(
        key_case{"timed_enter", "", {}, {enter}, 0, ""},
        key_case{"timed_space", "", {}, {space}, 1, ""},
        // Pressed while the polls run: where they stand then is the machine's.
        key_case{"counted_enter", " 65535", {}, {enter}, 0, nullptr},
        key_case{"counted_space", " 65535", {}, {space}, 1, nullptr},
        key_case{"typed_ahead_enter", "", {enter}, {}, 0, ""},
        key_case{"typed_ahead_space_counted", " 0", {space}, {}, 1, ""},
        key_case{"letter_then_space_timed", "", {letter_x, space}, {}, 1, "10"},
        key_case{"up_then_space_timed", "", {up, space}, {}, 1, "10 9"},
        key_case{"up_then_space_counted", " 0", {up, space}, {}, 1, "10 9"},
        key_case{"f5_then_enter_counted", " 0", {f5, enter}, {}, 0, "10 9"},
        key_case{"ctrl_left_then_space_counted", " 0", {ctrl_left, space}, {}, 1, "10 9"},
        key_case{"ctrl_equals_gives_nothing", " 0", {ctrl_equals, space}, {}, 1, ""},
        key_case{"ctrl_alt_d_gives_nothing", " 0", {ctrl_alt_d, enter}, {}, 0, ""},
        // Alt+letter and Shift+Tab are the PC's two-byte keys; Alt+D (0, 20h)
        // is no SPACE; a held key counts once for each repeat
        key_case{"alt_x_then_space_counted", " 0", {alt_x, space}, {}, 1, "10 9"},
        key_case{"alt_d_then_space_counted", " 0", {alt_d, space}, {}, 1, "10 9"},
        key_case{"shift_tab_then_space_counted", " 0", {shift_tab, space}, {}, 1, "10 9"},
        key_case{"a_key_repeated_twelve_times_then_space", " 0", {x_held_for_twelve, space}, {}, 0,
                 "10 9 8 7 6 5 4 3 2 1 0"},
        key_case{"counted_runs_out", " 0", {}, {}, 0, "10 9 8 7 6 5 4 3 2 1 0"}),
    table::case_name());

// A console a previous program left full of text: every row of the window
// is cleared, the bottom one too, and only the prompt and its ending stand.
TEST_F(Console, ClearsEveryRowOfAConsoleFullOfText)
{
    CONSOLE_SCREEN_BUFFER_INFO info = screen_info();
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterA(console_output(), '#', cells, COORD{0, 0}, &done);
    press(space);
    DWORD status;
    {
        qelt_on_console qelt(" 0");
        status = qelt.wait_for_exit(10);
    }
    EXPECT_EQ(status, 1u);
    SMALL_RECT window = screen_info().srWindow;
    int rows = window.Bottom - window.Top + 1;
    for (int row = 1; row <= rows; ++row) {
        if (row != 3 && row != 5 && row != 6 && row != 12) {
            EXPECT_EQ(row_text(row), "") << "row " << row << " of " << rows;
        }
    }
}

TEST_F(Console, StdoutToAFileGetsTheLineBreaksAndTheTextsRunOn)
{
    std::string output = temporary_file("");
    DWORD status;
    {
        qelt_on_console qelt(" 0", "", output);
        status = qelt.wait_for_exit(10);
    }
    std::string written = contents_of(output);
    DeleteFileA(output.c_str());
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(written, expect::run_line_breaks);
    std::string shown = row_text(1);
    shown += std::string(static_cast<size_t>(width()) - shown.size(), ' ') + row_text(2);
    std::string expected = expect::run_on_prompt + expect::all_numbers + " " + expect::execute_message;
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(input_mode(), mode_before);
    EXPECT_EQ(screen_info().wAttributes, yellow_on_blue);
}

TEST_F(Console, StdinFromAFileIsReadInsteadOfTheKeyboard)
{
    std::string input = temporary_file("ab ");
    press(enter);  // on the console, and never read
    DWORD status;
    {
        qelt_on_console qelt(" 0", input);
        status = qelt.wait_for_exit(10);
    }
    DeleteFileA(input.c_str());
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(row_text(10), "10 9");
    expect_ending(status, mode_before);
}

// Ctrl+C: the exit code Windows gives an interrupted program, and the
// console as it was found. This program ignores the event itself.
BOOL WINAPI ignore_break(DWORD)
{
    return TRUE;
}

// Sent as the event, and typed: a Ctrl+C key event is the break key only
// while the console's input mode processes it.
TEST_F(Console, CtrlCEndsWithTheInterruptCodeAndPutsTheConsoleBack)
{
    const key ctrl_c = {'C', 3, LEFT_CTRL_PRESSED};
    for (bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed as a key" : "sent as the event");
        prepare_console(yellow_on_blue);
        SetConsoleCtrlHandler(ignore_break, TRUE);
        qelt_on_console qelt("");
        ASSERT_TRUE(wait_for_row(6, "   [ENTER]  Execute immediately.", 10)) << row_text(6);
        ASSERT_TRUE(wait_for_row(10, "10", 10)) << row_text(10);
        if (typed)
            press(ctrl_c);
        else
            GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        DWORD status = qelt.wait_for_exit(10);
        SetConsoleCtrlHandler(ignore_break, FALSE);
        EXPECT_EQ(status, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
        EXPECT_EQ(input_mode(), mode_before);
        EXPECT_EQ(screen_info().wAttributes, yellow_on_blue);
    }
}

bool under_wine()
{
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// qelt in a console window of its own, closed mid-countdown: the caller
// sees the interrupt status, never the 0 of "go". Its keyboard is a pipe
// holding one ignored byte: once that byte is gone, the countdown runs.
TEST(ConsoleWindow, ClosedMidCountdownEndsWithTheInterruptCode)
{
    if (under_wine())
        GTEST_SKIP() << "wine ends every process of a closed console window with status 0 and sends it no "
                        "CTRL_CLOSE_EVENT, so no program can choose its status there";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE keys_in = INVALID_HANDLE_VALUE, keys_out = INVALID_HANDLE_VALUE;
    ASSERT_TRUE(CreatePipe(&keys_in, &keys_out, &inherit, 0));
    SetHandleInformation(keys_out, HANDLE_FLAG_INHERIT, 0);
    DWORD written = 0;
    WriteFile(keys_out, "x", 1, &written, nullptr);
    std::string title = "qelt under test " + std::to_string(GetCurrentProcessId());
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(start_qelt("", keys_in, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, CREATE_NEW_CONSOLE, &process,
                           title.c_str()));
    HWND window = nullptr;
    DWORD left = 1;
    for (double deadline = seconds_now() + 10; seconds_now() < deadline && (!window || left > 0); Sleep(5)) {
        window = window ? window : FindWindowA(nullptr, title.c_str());
        PeekNamedPipe(keys_in, nullptr, 0, nullptr, &left, nullptr);
    }
    ASSERT_NE(window, nullptr) << "no window titled " << title;
    ASSERT_EQ(left, 0u) << "the countdown never read its key";
    PostMessageA(window, WM_CLOSE, 0, 0);
    DWORD status = 9999;
    if (WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &status);
    else
        TerminateProcess(process.hProcess, 9998);
    EXPECT_EQ(status, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(keys_in);
    CloseHandle(keys_out);
}

}  // namespace

// The report goes to the file named by --log: the console is under test.
int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--log" && !freopen(argv[i + 1], "w", stdout))
            return 2;
    ::testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    fflush(stdout);
    return status;
}
