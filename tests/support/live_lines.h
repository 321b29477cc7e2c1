// Test support: a marked translation source as the compiler sees it.
#pragma once

#include <string>
#include <string_view>

namespace mivota::test {

// `source` without its mark lines (";=", ";?", ";!" and a space in column 1) and its obsolete
// lines (";~ "): the lines that compile, each with its line end.
std::string LiveLines(std::string_view source);

}  // namespace mivota::test
