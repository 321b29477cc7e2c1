#include "tools/memory/similarity.h"

#include <algorithm>

namespace mivota::memory {

double Similarity(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return 1;
  // The longest common subsequence, one row of the table at a time.
  std::vector<std::size_t> row(b.size() + 1, 0);
  for (const char x : a) {
    std::size_t diagonal = 0;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = x == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
      diagonal = above;
    }
  }
  return 2.0 * static_cast<double>(row[b.size()]) / static_cast<double>(a.size() + b.size());
}

}  // namespace mivota::memory
