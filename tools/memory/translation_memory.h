// A translation memory: the translations of earlier work, found by their base texts, which fill
// the untranslated parts of a translation. A memory is a gettext compendium (a PO file of msgids
// and their msgstrs, as msgcat of many translations makes it) or a translation source, whose
// memory marks (or whose base) give the base texts its parts translate.
//
// Which translation a base text gets:
// - Exactly: from the first memory that holds a translation of that very text, as msgmerge takes
//   its compendia in their order. Within one memory the first translation that is not under
//   review wins, else the first under review. One under review (a fuzzy entry, a part under a
//   review mark) fills under review, with the text it was made from as the review mark's.
// - Nearly, where no memory holds the text itself: the translation whose base text is most like
//   it (Similarity at least kNearEnough, the same placeholders), the first memory's on a tie;
//   it fills under review, with its base text as the review mark's, so the translator sees what
//   it was translated from.
// - Never a translation that would not fit the part (Fits): other placeholders than the base
//   text's, a control byte the base text lacks, a text the part cannot hold.
// Texts are meanings: the bytes the compiler stores (tools/workflow/marked_source.h), so two
// spellings of one text are one text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/memory/similarity.h"
#include "tools/po/po_file.h"
#include "tools/workflow/marked_source.h"
#include "tools/workflow/workflow.h"

namespace mivota::memory {

// One translation a memory holds: of the base text `base`, the text `text`; for one under
// review the base text it was made from. The texts are the memory's, and live as long as it.
struct Translation {
  std::string_view base;
  std::string_view text;
  std::optional<std::string_view> made_from;
};

// The least similarity of a near match.
inline constexpr double kNearEnough = 0.8;

// Whether `translation` may stand for `base` (meanings) in a part of kind `kind`: the same
// placeholders (each identifier as often), no control byte that `base` lacks (a tab is text), and
// what the part can hold: a text of at most 255 bytes, a key text of one key line, a keyword
// value the compiler stores as it is.
bool Fits(const workflow::Tag& tag, std::string_view base, std::string_view translation);

class TranslationMemory {
 public:
  // Adds the translations of a compendium after those of the memories added before. The header,
  // plural entries, entries without msgstr and texts that code page 437 cannot hold are left
  // out; msgctxt is no part of a text. Returns the number of entries left out for their
  // characters.
  std::size_t AddCompendium(const po::PoFile& file);
  // The same a PO entry at a time, as a compendium is read: BeginCompendium, then
  // AddCompendiumEntry for each entry (the header too, which is left out), then EndCompendium,
  // which returns the number of entries left out for their characters; or DropCompendium for
  // one that did not read, which leaves the memories as they were before it.
  void BeginCompendium();
  void AddCompendiumEntry(const po::PoEntry& entry);
  std::size_t EndCompendium();
  void DropCompendium();
  // Adds the translated parts of a translation source: each with its memory mark (under review
  // with its review mark), or, with `base`, one without marks as the translation of the base's
  // part; obsolete strings too, by their marks. Untranslated parts, empty translations and
  // empty base texts are left out, as are LANGID: and PROGNAME:, which no memory fills.
  void AddSource(const workflow::MarkedSource& source, const workflow::MarkedSource* base);

  bool empty() const { return memories_.empty(); }
  TranslationMemory();
  ~TranslationMemory();
  TranslationMemory(TranslationMemory&&) noexcept;
  TranslationMemory& operator=(TranslationMemory&&) noexcept;

  // The translation of a part of kind `tag` whose base text is `base` (a meaning) that this
  // memory holds exactly, by the rules above; nothing when it has none that fits.
  struct Found {
    const Translation* translation = nullptr;
    bool exact = false;
  };
  std::optional<Found> FindExact(const workflow::Tag& tag, std::string_view base) const;
  // Its near match that fits, if one is more similar than `best`, which then becomes its
  // similarity; nothing else.
  const Translation* FindNear(const workflow::Tag& tag, std::string_view base, double& best) const;

 private:
  // Adds a translation to the last memory, its texts copied into `texts_`.
  void Add(std::string_view base, std::string_view text, std::optional<std::string_view> made_from);
  // Ends the last memory: its index sorted.
  void EndMemory();
  std::string_view Keep(std::string_view text);

  // Of each memory its translations, which never move as more come.
  std::vector<std::deque<Translation>> memories_;
  // For each memory, its translations by their base texts, those of one base text in their
  // order.
  std::vector<std::vector<std::uint32_t>> index_;
  // The bytes of the texts, in blocks that never move, and each long text in one of its own.
  std::vector<std::unique_ptr<char[]>> blocks_, long_texts_;
  std::size_t block_used_ = 0, block_room_ = 0;
  std::size_t left_out_ = 0;  // of the compendium being read
};

// The translation that fills a part of kind `tag` whose base text is `base` from `memories`,
// taken in their order: the first exact match, else (with `near`) the nearest match, the first
// on a tie. Nothing when none has one that fits.
std::optional<TranslationMemory::Found> Find(std::span<const TranslationMemory* const> memories,
                                             const workflow::Tag& tag, std::string_view base,
                                             bool near);

struct FillOptions {
  bool near = true;  // near matches fill under review
};

// What a fill did, for a report.
struct FillCounts {
  std::size_t exact = 0;
  std::size_t near = 0;
};

// `source`, a translation of `base` (both code page 437 as the compiler reads them), with each
// untranslated part (one under an untranslated mark) that `memories` have a translation for filled
// in `filled`: the untranslated mark becomes the memory of the base text, with a review mark for
// a translation under review or a near one, and the live lines hold the translation (a text in
// as many lines as the base's at least). Every other line stays as it was; `filled` equals
// `source` when nothing is filled. Fails as Update does for a base or source the compiler
// refuses.
[[nodiscard]] std::optional<workflow::Error> Fill(
    std::string_view base, std::string_view source,
    std::span<const TranslationMemory* const> memories, const FillOptions& options,
    std::string& filled, FillCounts* counts = nullptr);

}  // namespace mivota::memory
