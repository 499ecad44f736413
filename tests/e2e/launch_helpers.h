// What the end-to-end tests share: the texts they wait for, temporary
// files, and short ways to describe a launch.
#pragma once

#include "terminal_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

inline const char* const legend_end = "   [ENTER]  Execute immediately.";
inline const char* const all_numbers = "10 9 8 7 6 5 4 3 2 1 0";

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
