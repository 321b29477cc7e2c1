// File name patterns: "*" matches any run of bytes (also none), "?" exactly one byte, every other
// byte itself, case-sensitively.
#pragma once

#include <string_view>

namespace mivota {

bool HasWildcards(std::string_view pattern);
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace mivota
