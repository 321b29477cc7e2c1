/*
 * Matches a whole name against a pattern byte by byte, without recursion or allocation.
 */
#include "platform/wildcard.h"

namespace mivota {

bool HasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  // Greedy matching that backtracks only to the last "*": linear in practice, never exponential.
  std::size_t n = 0, p = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    // Tested before equality, so that a "*" in the name cannot make the pattern's "*" a literal.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (star != std::string_view::npos) {
      // The last "*" takes one byte more: "*ab" on "aab" fails at n = 1, then matches from resume
      // = 1.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace mivota
