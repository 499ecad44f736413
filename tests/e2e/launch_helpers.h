// What the end-to-end tests share: the texts they wait for, temporary
// files, and short ways to describe a launch.
#pragma once

#include "expectations.h"
#include "palette.h"
#include "terminal_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

inline const char* const legend_end = "   [ENTER]  Execute immediately.";
inline const char* const all_numbers = expect::all_numbers.c_str();

inline void sleep_ms(int ms)
{
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// A new file under /tmp holding the contents; the caller removes it.
inline std::string temporary_file(const std::string& contents)
{
    char name[] = "/tmp/qelt-e2e-XXXXXX";
    int fd = mkstemp(name);
    bool complete = fd >= 0
        && write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
    if (fd >= 0)
        close(fd);
    if (!complete)
        ADD_FAILURE() << "could not write " << name;
    return name;
}

// A copy of qelt that any user may run, wherever the checkout lies: root's
// home and mktemp -d are closed to others.
struct runnable_by_anyone {
    std::string directory, binary;
    runnable_by_anyone()
    {
        char name[] = "/tmp/qelt-anyone-XXXXXX";
        directory = mkdtemp(name) ? name : "";
        binary = directory + "/qelt";
        std::ifstream in(qelt_binary(), std::ios::binary);
        std::ofstream out(binary, std::ios::binary);
        out << in.rdbuf();
        out.close();
        chmod(directory.c_str(), 0755);
        chmod(binary.c_str(), 0755);
    }
    ~runnable_by_anyone()
    {
        unlink(binary.c_str());
        rmdir(directory.c_str());
    }
};

inline std::string file_contents(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

inline launch with(std::vector<std::string> arguments, int columns = 80)
{
    launch how;
    how.arguments = std::move(arguments);
    how.columns = columns;
    return how;
}

inline launch typing_ahead(std::vector<std::string> arguments, std::string bytes)
{
    launch how = with(std::move(arguments));
    how.typed_ahead = std::move(bytes);
    return how;
}

// The screen's rows one behind the other, each as wide as the screen: the
// text as it runs on when no line break reaches the screen.
inline std::string run_on_text(const terminal_session& qelt, int rows, int columns)
{
    std::string text;
    for (int row = 1; row <= rows; ++row) {
        std::string shown = qelt.row_text(row);
        text += shown + std::string(static_cast<size_t>(columns) - shown.size(), ' ');
    }
    return text;
}

// Rows 1 to 9 as the prompt screen stands, every cell in its colours, on a
// terminal whose own colours are the initial ones. White on the terminal's
// own background is its own foreground in bold: visible on a light theme
// as on a dark one.
inline void expect_prompt_screen(const terminal_session& qelt, int columns)
{
    struct span {
        int row, column;
        std::string text;
        int foreground, background;  // -1: the terminal's own
        bool bold;
    };
    const span spans[] = {
        {3, 1, "QELT ", -1, -1, true},
        {3, 6, "v1.02", light_grey, black, false},
        {3, 11, expect::attribution, dark_grey, black, false},
        {5, 1, "   [SPACE]  ", light_cyan, black, false},
        {5, 13, "Stop execution.", light_grey, black, false},
        {6, 1, "   [ENTER]  ", light_cyan, black, false},
        {6, 13, "Execute immediately.", light_grey, black, false},
    };
    std::vector<std::vector<screen_cell>> expected(
        10, std::vector<screen_cell>(static_cast<size_t>(columns) + 1, {' ', -1, -1, false, false}));
    for (const span& s : spans)
        for (size_t i = 0; i < s.text.size(); ++i)
            expected[s.row][s.column + i] = {s.text[i], s.foreground, s.background, s.bold, false};
    for (int row = 1; row <= 9; ++row) {
        for (int column = 1; column <= columns; ++column) {
            screen_cell want = expected[row][column];
            screen_cell got = qelt.cell(row, column);
            SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
            EXPECT_EQ(got.character, want.character);
            EXPECT_EQ(got.background, want.background);
            EXPECT_EQ(got.bold, want.bold);
            EXPECT_FALSE(got.blink);
            // A blank's foreground cannot be seen, but a text's can.
            if (want.character != ' ' || want.background != -1) {
                EXPECT_EQ(got.foreground, want.foreground);
            }
        }
    }
}
