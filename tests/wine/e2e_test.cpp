// qelt.exe end to end on Windows (run under wine in CI): started with an
// exact command line, standard input from a file, standard output and
// standard error to files, and no console, so the texts come to standard
// error where they can be read back.
#include "expectations.h"
#include "named_case.h"
#include "wine_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <windows.h>

namespace {

struct outcome {
    DWORD status = 9999;
    std::string output;  // standard output
    std::string texts;   // standard error: the screen's texts without a console
    double seconds = 0;
};

// Runs qelt.exe with the text behind its name as the command line's rest.
// Standard input is a file holding input, or a pipe that delivers it and
// is then closed.
enum class stdin_from { file, pipe };
enum class pace { counted, timed };

// `errors_to_output`: standard error is the same file as standard output.
outcome run_qelt(const std::string& rest, const std::string& input, stdin_from source, bool errors_to_output = false)
{
    std::string input_file = temporary_file(input);
    std::string output_file = temporary_file("");
    std::string error_file = temporary_file("");
    HANDLE in = INVALID_HANDLE_VALUE;
    HANDLE pipe_writer = INVALID_HANDLE_VALUE;
    bool through_pipe = source == stdin_from::pipe;
    if (through_pipe) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        CreatePipe(&in, &pipe_writer, &inherit, 0);
        SetHandleInformation(pipe_writer, HANDLE_FLAG_INHERIT, 0);
        DWORD written = 0;
        if (!input.empty())
            WriteFile(pipe_writer, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    } else {
        in = inheritable_file(input_file, file_use::read);
    }
    HANDLE out = inheritable_file(output_file, file_use::write);
    HANDLE err = INVALID_HANDLE_VALUE;
    if (errors_to_output)
        DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &err, 0, TRUE, DUPLICATE_SAME_ACCESS);
    else
        err = inheritable_file(error_file, file_use::write);

    PROCESS_INFORMATION process = {};
    outcome result;
    ULONGLONG start = GetTickCount64();
    bool started = start_qelt(rest, in, out, err, DETACHED_PROCESS, &process);
    EXPECT_TRUE(started) << "qelt.exe did not start";
    if (started) {
        if (through_pipe)
            CloseHandle(pipe_writer);
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 9998);
        GetExitCodeProcess(process.hProcess, &result.status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    result.seconds = static_cast<double>(GetTickCount64() - start) / 1000;
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    result.output = contents_of(output_file);
    result.texts = contents_of(error_file);
    DeleteFileA(input_file.c_str());
    DeleteFileA(output_file.c_str());
    DeleteFileA(error_file.c_str());
    return result;
}

const std::string prompt = expect::run_on_prompt;
const std::string all_numbers = expect::all_numbers + " ";

struct run_case : table::named_case {
    const char* rest;    // the command line behind the program's name
    std::string input;   // standard input's bytes
    DWORD status;
    std::string numbers;
    pace takes;          // a moment (counted) or seconds (timed)
    stdin_from source = stdin_from::file;
};

class Run : public ::testing::TestWithParam<run_case> {};

TEST_P(Run, GivesTheStatusTheKeysAndTheArgumentDecide)
{
    const run_case& c = GetParam();
    outcome result = run_qelt(c.rest, c.input, c.source);
    EXPECT_EQ(result.status, c.status);
    std::string message = c.status == 0 ? expect::execute_message : expect::stop_message;
    EXPECT_EQ(result.texts, prompt + c.numbers + message);
    EXPECT_EQ(result.output, expect::run_line_breaks);
    // Timed pacing pauses a second before its first look; counted pacing
    // never runs the eleven seconds of a timed countdown, however busy
    // the machine.
    if (c.takes == pace::timed) {
        EXPECT_GT(result.seconds, 1.5);
    } else {
        EXPECT_LT(result.seconds, 10);
    }
}

// `qelt.exe > log 2>&1` with no console: the file holds the texts and the
// line breaks in the order they were drawn.
TEST(Run, OneFileForOutputAndErrorsHoldsEverythingInOrder)
{
    outcome result = run_qelt(" 0", " ", stdin_from::file, true);
    EXPECT_EQ(result.status, 1u);
    EXPECT_EQ(result.output, expect::drawn_in_order("", expect::stop_message));
    outcome ran_out = run_qelt(" 0", "", stdin_from::file, true);
    EXPECT_EQ(ran_out.output, expect::drawn_in_order(all_numbers, expect::execute_message));
}

// A count c shows in where a SPACE is read: behind c other bytes it is the
// last poll of the first step, behind c + 1 the first of the second.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Run,
    ::testing::Values(
        run_case{"space", " 0", " ", 1, "", pace::counted},
        run_case{"enter", " 0", "\r", 0, "", pace::counted},
        run_case{"input_ends", " 0", "", 0, all_numbers, pace::counted},
        run_case{"input_ends_after_ignored_bytes", " 3", "abc\n", 0, all_numbers, pace::counted},
        run_case{"extended_key_then_space", " 0", std::string("\0 ", 2), 1, "10 ", pace::counted},
        run_case{"no_argument_is_timed", "", "ab ", 1, "10 9 ", pace::timed},
        run_case{"quoted_blanks_then_5_last_poll", " \"   5\"", "xxxxx ", 1, "", pace::counted},
        run_case{"quoted_blanks_then_5_next_step", " \"   5\"", "xxxxxx ", 1, "10 ", pace::counted},
        run_case{"quoted_5_7_is_5", " \"5 7\"", "xxxxxx ", 1, "10 ", pace::counted},
        run_case{"5_and_7_is_5", " 5 7", "xxxxx ", 1, "", pace::counted},
        run_case{"empty_quotes_are_no_argument", " \"\"", "ab ", 1, "10 9 ", pace::timed},
        run_case{"empty_quotes_then_5", " \"\" 5", "xxxxx ", 1, "", pace::counted},
        run_case{"escaped_quote_is_not_a_number", " \\\"5", "x ", 1, "10 ", pace::counted},
        run_case{"abc_is_count_0", " abc", "x ", 1, "10 ", pace::counted},
        run_case{"tab_separated", "\t2\t9", "xx ", 1, "", pace::counted},
        run_case{"pipe_space", " 1", "x ", 1, "", pace::counted, stdin_from::pipe},
        run_case{"pipe_closed_at_once", " 0", "", 0, all_numbers, pace::counted, stdin_from::pipe}),
    table::case_name());

}  // namespace
