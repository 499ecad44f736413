// What the tests of every platform expect of the prompt, stated once here
// rather than read from the code under test.
#pragma once

#include <string>

namespace expect {

// The banner and the legend one behind the other, as they stand when no
// line break reaches the screen.
inline const std::string run_on_prompt =
    "QELT v1.02 - one last chance to say no   [SPACE]  Stop execution.   [ENTER]  Execute immediately.";

inline const std::string attribution = " - one last chance to say no";
inline const std::string all_numbers = "10 9 8 7 6 5 4 3 2 1 0";
inline const std::string execute_message = "Executing BBS setup...";
inline const std::string stop_message = "BBS execution terminated.";

inline std::string line_breaks(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "\r\n";
    return text;
}

// Standard output after any run: two line breaks before the banner's row
// and two after it, one after the SPACE row and four after the ENTER row,
// two before the ending's message and two after it.
inline const std::string run_line_breaks = line_breaks(13);

// The texts and the line breaks in the order they are drawn, as one file
// that takes both holds them.
inline std::string drawn_in_order(const std::string& numbers, const std::string& message)
{
    return line_breaks(2) + "QELT v1.02" + attribution + line_breaks(2) + "   [SPACE]  Stop execution."
        + line_breaks(1) + "   [ENTER]  Execute immediately." + line_breaks(4) + numbers + line_breaks(2) + message
        + line_breaks(2);
}

}  // namespace expect
