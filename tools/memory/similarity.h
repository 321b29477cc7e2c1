// How alike two texts are, as the translation memory weighs its near matches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mivota::memory {

// How alike two texts are, from 0 to 1: twice the bytes of their longest common subsequence in
// the bytes of both (1 for two empty texts).
double Similarity(std::string_view a, std::string_view b);

// The same similarity to one text, `query`, computed fast for many others: the longest common
// subsequence a machine word of the query at a time (Hyyro's bit-parallel form of it), where
// Similarity fills a table byte by byte. Equal to Similarity(query, other) for every text.
class SimilarityTo {
 public:
  explicit SimilarityTo(std::string_view query);
  double Of(std::string_view other) const;

 private:
  std::size_t size_ = 0;
  std::size_t words_ = 0;
  // For each byte, the bits of the query's positions that hold it, `words_` words each, and
  // whether the query holds it at all.
  std::vector<std::uint64_t> matches_;
  std::array<bool, 256> held_{};
  mutable std::vector<std::uint64_t> v_;  // the bit vector of one computation
};

}  // namespace mivota::memory
