/*
 * Copies a source line by line, leaving out those that open with a mark; only CR LF ends a line,
 * and a last line without it is still handled.
 */
#include "tests/support/live_lines.h"

namespace mivota::test {

std::string LiveLines(std::string_view source) {
  std::string kept;
  while (!source.empty()) {
    const std::size_t end = source.find("\r\n");
    const std::size_t size = end == std::string_view::npos ? source.size() : end + 2;
    const std::string_view line = source.substr(0, size);
    // The length test comes first because a short last line may have no third byte.
    const bool mark = line.size() >= 3 && line[0] == ';' &&
                      std::string_view("=?!~").find(line[1]) != std::string_view::npos &&
                      line[2] == ' ';
    if (!mark) kept += line;
    source.remove_prefix(size);
  }
  return kept;
}

}  // namespace mivota::test
