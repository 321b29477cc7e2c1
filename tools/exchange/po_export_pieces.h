// The export of one piece of a translation and its base: the lines of one string number (or of
// the keywords) of each, or of a run of its key parts, with the physical lines they stand for in
// the whole sources. What the
// piece finds and makes carries its place among the others', so that the pieces put together give
// what the export of the whole sources gives (see ExportPoStreams).
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/exchange/po_exchange.h"
#include "tools/workflow/marked_source.h"

namespace mivota::exchange {

// A place in the order of an export's findings or entries: by phase, then the two numbers.
struct Order {
  std::uint64_t phase = 0, major = 0, minor = 0;
  friend auto operator<=>(const Order&, const Order&) = default;
};

// The phases of the findings, each ordered by its two numbers: the base's parts (by the line of
// each), the translation's parts that the base lacks (by the rank of their string, then as
// met), its obsolete lines that would not compile (by line), their parts (by the rank of their
// string among the obsolete lines, then as met), the repeats left out (by the entries' order).
inline constexpr std::uint64_t kBaseEntries = 0, kOrphanTranslations = 1, kUnsoundObsoleteLines = 2,
                               kObsoleteTranslations = 3, kRepeats = 4;
// The phases of the entries: the base's (by line), then the live orphans (keywords the base
// lacks) and the obsolete ones, each by the translation's line.
inline constexpr std::uint64_t kLiveOrphanEntries = 1, kObsoleteEntries = 2;

struct ExportPiece {
  // The physical line that each line of the piece's base and translation stands for.
  const std::vector<std::size_t>* base_numbers = nullptr;
  const std::vector<std::size_t>* source_numbers = nullptr;
  // The rank of the piece's string among the translation's strings, in the order the reader of
  // marked sources makes them, and among the strings of its obsolete lines (and after it, the
  // rank of the piece among those of its string).
  std::uint64_t string_rank = 0, obsolete_rank = 0;
  // The key parts of the piece's string before its first (live, and among the obsolete lines).
  std::size_t key_offset = 0;

  // Filled by Run: the place of each finding added and of each entry, and the parts of an empty
  // base text with their places.
  std::vector<Order> finding_order;
  std::vector<Order> entry_order;
  std::vector<std::pair<Order, std::string>> empty_parts;

  // The export of the piece: its header (that of the keywords' piece is the whole one's, but
  // for its empty parts) and entries.
  po::PoFile Run(const workflow::MarkedSource& base, const workflow::MarkedSource* source,
                 const ExportOptions& options, std::vector<Finding>& findings);
};

}  // namespace mivota::exchange
