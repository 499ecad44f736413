// qelt.exe end to end on Windows (run under wine in CI): started with an
// exact command line, standard input from a file, standard output and
// standard error to files, and no console, so the texts come to standard
// error where they can be read back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <windows.h>

namespace {

std::string windows_path(std::string path)
{
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;  // wine's drive for the Unix root
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string temporary_file(const std::string& contents)
{
    char directory[MAX_PATH], name[MAX_PATH];
    GetTempPathA(sizeof directory, directory);
    GetTempFileNameA(directory, "qlt", 0, name);
    std::ofstream(name, std::ios::binary) << contents;
    return name;
}

std::string contents_of(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

HANDLE inheritable(const std::string& name, bool writing)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileA(name.c_str(), writing ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct outcome {
    DWORD status = 9999;
    std::string output;  // standard output
    std::string texts;   // standard error: the screen's texts without a console
    double seconds = 0;
};

// Runs qelt.exe with the text behind its name as the command line's rest.
// Standard input is a file holding input, or a pipe that delivers it and
// is then closed.
outcome run_qelt(const std::string& rest, const std::string& input, bool through_pipe = false)
{
    std::string input_file = temporary_file(input);
    std::string output_file = temporary_file("");
    std::string error_file = temporary_file("");
    HANDLE in = INVALID_HANDLE_VALUE;
    HANDLE pipe_writer = INVALID_HANDLE_VALUE;
    if (through_pipe) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        CreatePipe(&in, &pipe_writer, &inherit, 0);
        SetHandleInformation(pipe_writer, HANDLE_FLAG_INHERIT, 0);
        DWORD written = 0;
        if (!input.empty())
            WriteFile(pipe_writer, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    } else {
        in = inheritable(input_file, false);
    }
    HANDLE out = inheritable(output_file, true);
    HANDLE err = inheritable(error_file, true);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    std::string program = windows_path(QELT_BINARY);
    std::string command_line = "\"" + program + "\"" + rest;
    outcome result;
    ULONGLONG start = GetTickCount64();
    if (CreateProcessA(program.c_str(), &command_line[0], nullptr, nullptr, TRUE, DETACHED_PROCESS,
                       nullptr, nullptr, &startup, &process)) {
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

const std::string prompt = "QELT v1.02 - one last chance to say no   [SPACE]  Stop execution."
                           "   [ENTER]  Execute immediately.";
const std::string all_numbers = "10 9 8 7 6 5 4 3 2 1 0 ";

struct run_case {
    const char* name;
    const char* rest;    // the command line behind the program's name
    std::string input;   // standard input's bytes
    DWORD status;
    std::string numbers;
    bool timed;          // takes seconds rather than a moment
    bool through_pipe = false;
};

void PrintTo(const run_case& c, std::ostream* out)
{
    *out << c.name;
}

class Run : public ::testing::TestWithParam<run_case> {};

TEST_P(Run, GivesTheStatusTheKeysAndTheArgumentDecide)
{
    const run_case& c = GetParam();
    outcome result = run_qelt(c.rest, c.input, c.through_pipe);
    EXPECT_EQ(result.status, c.status);
    std::string message = c.status == 0 ? "Executing BBS setup..." : "BBS execution terminated.";
    EXPECT_EQ(result.texts, prompt + c.numbers + message);
    std::string line_breaks;
    for (int i = 0; i < 13; ++i)
        line_breaks += "\r\n";
    EXPECT_EQ(result.output, line_breaks);
    if (c.timed) {
        EXPECT_GT(result.seconds, 1.5);
    } else {
        EXPECT_LT(result.seconds, 1.5);
    }
}

// A count c shows in where a SPACE is read: behind c other bytes it is the
// last poll of the first step, behind c + 1 the first of the second.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Run,
    ::testing::Values(
        run_case{"space", " 0", " ", 1, "", false},
        run_case{"enter", " 0", "\r", 0, "", false},
        run_case{"input_ends", " 0", "", 0, all_numbers, false},
        run_case{"input_ends_after_ignored_bytes", " 3", "abc\n", 0, all_numbers, false},
        run_case{"extended_key_then_space", " 0", std::string("\0 ", 2), 1, "10 ", false},
        run_case{"no_argument_is_timed", "", "ab ", 1, "10 9 ", true},
        run_case{"quoted_blanks_then_5_last_poll", " \"   5\"", "xxxxx ", 1, "", false},
        run_case{"quoted_blanks_then_5_next_step", " \"   5\"", "xxxxxx ", 1, "10 ", false},
        run_case{"quoted_5_7_is_5", " \"5 7\"", "xxxxxx ", 1, "10 ", false},
        run_case{"5_and_7_is_5", " 5 7", "xxxxx ", 1, "", false},
        run_case{"empty_quotes_are_no_argument", " \"\"", "ab ", 1, "10 9 ", true},
        run_case{"empty_quotes_then_5", " \"\" 5", "xxxxx ", 1, "", false},
        run_case{"escaped_quote_is_not_a_number", " \\\"5", "x ", 1, "10 ", false},
        run_case{"abc_is_count_0", " abc", "x ", 1, "10 ", false},
        run_case{"tab_separated", "\t2\t9", "xx ", 1, "", false},
        run_case{"pipe_space", " 1", "x ", 1, "", false, true},
        run_case{"pipe_closed_at_once", " 0", "", 0, all_numbers, false, true}),
    [](const ::testing::TestParamInfo<run_case>& info) { return std::string(info.param.name); });

}  // namespace
