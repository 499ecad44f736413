// What the parameterised tests share: each case is named, and the name
// stands for it in test listings and failure messages instead of a dump of
// its bytes. A case struct derives from named_case and starts its table
// entries with the name.
#pragma once

#include <ostream>
#include <string>
#include <utility>

namespace table {

struct named_case {
    named_case(const char* text) : name(text) {}
    named_case(std::string text) : name(std::move(text)) {}
    std::string name;
};

// How GoogleTest prints any struct derived from named_case.
inline std::ostream& operator<<(std::ostream& out, const named_case& c)
{
    return out << c.name;
}

// The test's name in INSTANTIATE_TEST_SUITE_P: the case's own.
struct case_name {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return info.param.name;
    }
};

}  // namespace table
