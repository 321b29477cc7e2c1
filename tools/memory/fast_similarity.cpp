// The fast form of Similarity (similarity.cpp) for one text against many: the longest common
// subsequence by bit vectors over the query's positions, a word of 64 at a time. A zero bit of
// `v` marks a position where the subsequence so far grew; each byte of the other text updates
// all positions at once: v = (v + (v & m)) | (v & ~m), the addition carrying across words.
#include <bit>

#include "tools/memory/similarity.h"

namespace mivota::memory {

SimilarityTo::SimilarityTo(std::string_view query)
    : size_(query.size()), words_((query.size() + 63) / 64), matches_(256 * words_, 0) {
  for (std::size_t i = 0; i < query.size(); ++i) {
    const auto c = static_cast<unsigned char>(query[i]);
    held_[c] = true;
    matches_[c * words_ + i / 64] |= std::uint64_t{1} << (i % 64);
  }
}

double SimilarityTo::Of(std::string_view other) const {
  if (size_ == 0 && other.empty()) return 1;
  v_.assign(words_, ~std::uint64_t{0});
  std::uint64_t* const v = v_.data();
  for (const char c : other) {
    const auto byte = static_cast<unsigned char>(c);
    if (!held_[byte]) continue;  // no position matches: v stays as it is
    const std::uint64_t* const m = &matches_[byte * words_];
    std::uint64_t carry = 0;
    for (std::size_t w = 0; w < words_; ++w) {
      const std::uint64_t u = v[w] & m[w];
      const std::uint64_t part = v[w] + u;
      const std::uint64_t sum = part + carry;
      carry = (part < v[w] || sum < part) ? 1 : 0;
      v[w] = sum | (v[w] & ~m[w]);
    }
  }
  std::size_t common = 0;
  for (std::size_t w = 0; w < words_; ++w) {
    std::uint64_t zeros = ~v[w];
    if (w + 1 == words_ && size_ % 64 != 0) zeros &= (std::uint64_t{1} << (size_ % 64)) - 1;
    common += static_cast<std::size_t>(std::popcount(zeros));
  }
  return 2.0 * static_cast<double>(common) / static_cast<double>(size_ + other.size());
}

}  // namespace mivota::memory
