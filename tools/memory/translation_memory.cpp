/*
 * Collects pairs of base text and translation from PO entries or marked sources, and uses them to
 * fill untranslated parts of a source. Each memory is opened, filled through Add, which copies the
 * texts into storage of the object, and closed by sorting an index over its base texts; exact
 * lookup needs that order. Find asks all memories for an exact match before it scans any for a
 * near one. Fill first gathers replacement lines by line number, then writes the source out once
 * with them in place.
 */
#include "tools/memory/translation_memory.h"

#include <algorithm>
#include <array>
#include <map>

#include "source/keywords.h"
#include "source/line_scanner.h"
#include "source/placeholders.h"
#include "textutil/textutil.h"
#include "tools/dump/source_writer.h"
#include "tools/exchange/po_mapping.h"

namespace mivota::memory {
namespace {

using workflow::MarkedSource;
using workflow::MarkKind;
using workflow::Part;
using workflow::SourceLine;
using workflow::Tag;

// The most bytes of text a string stores.
constexpr std::size_t kStoredRoom = 255;

// Each placeholder identifier of a meaning, counted ("%S" twice gives S: 2).
std::map<char, std::size_t> PlaceholdersOf(std::string_view meaning) {
  // Ordered maps, so that Fits can compare two texts with ==: placeholders may change places in a
  // translation, but "%S %S" and "%S" differ, as S is counted 2 and 1.
  std::map<char, std::size_t> counts;
  for (std::size_t i = 0; i + 1 < meaning.size(); ++i) {
    if (meaning[i] != '%' || PlaceholderFault(meaning, i)) continue;
    // Steps onto the identifier, and the loop steps past it, so an identifier is never itself read
    // as the start of a placeholder.
    ++counts[meaning[++i]];
  }
  return counts;
}

bool IsControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// A text of a PO string as a meaning: code page 437, a line break of a PO editor a CR LF.
std::optional<std::string> MeaningOfPo(std::string_view text) {
  std::string problem;
  const std::optional<std::string> bytes = exchange::ToCp437(text, problem);
  if (!bytes) return std::nullopt;
  return workflow::TextMeaning(exchange::LineBreaks(*bytes, "\r\n"));
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  UpStrInPlace(upper.data(), upper.size());
  return upper;
}

// The live lines that give `translation` to the part `tag`, each without its line end; nothing
// when no lines can. `lines`: at least as many text lines.
std::optional<std::vector<std::string>> LinesOf(const Tag& tag, std::string_view translation,
                                                std::size_t lines) {
  // Fits runs this with `lines` 0 only to learn whether the part can hold the text; Fill runs it
  // again for the lines it writes. Only a text uses `lines`, since a key or a keyword value is
  // always one line.
  switch (tag.kind) {
    case Tag::Kind::kText: {
      if (translation.size() > kStoredRoom) return std::nullopt;
      std::vector<std::string> values = dump::EncodeTextLines(tag.number, translation);
      // Pads with empty values, never cuts: a translation that encodes to 1 line where 3 are asked
      // for gets two more lines holding "".
      values.resize(std::max(values.size(), lines));
      std::vector<std::string> out;
      for (const std::string& value : values)
        out.push_back(workflow::TagText(tag) + " \"" + value + "\"");
      return out;
    }
    case Tag::Kind::kKey: {
      const std::optional<std::string> value = dump::EncodeKeyLine(tag.number, Upper(translation));
      if (!value) return std::nullopt;
      return std::vector<std::string>{workflow::TagText(tag) + " \"" + *value + "\""};
    }
    case Tag::Kind::kKeyword: {
      // A keyword's value is held raw, and the compiler keeps of it what its field holds.
      if (HoldsLineEndByte(translation) || translation.find('\0') != std::string_view::npos ||
          workflow::KeywordMeaning(tag.keyword, translation) != translation) {
        return std::nullopt;
      }
      return std::vector<std::string>{workflow::TagText(tag) + " \"" + std::string(translation) +
                                      "\""};
    }
  }
  return std::nullopt;
}

}  // namespace

bool Fits(const Tag& tag, std::string_view base, std::string_view translation) {
  if (PlaceholdersOf(base) != PlaceholdersOf(translation)) return false;
  for (const char c : translation) {
    // A control byte is allowed when the base text holds the same one, however often; only the CR
    // of a base with CR LF breaks, for example, admits a CR in the translation.
    if (IsControl(static_cast<unsigned char>(c)) && base.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return LinesOf(tag, translation, 0).has_value();
}

TranslationMemory::TranslationMemory() = default;
TranslationMemory::~TranslationMemory() = default;
TranslationMemory::TranslationMemory(TranslationMemory&&) noexcept = default;
TranslationMemory& TranslationMemory::operator=(TranslationMemory&&) noexcept = default;

// Copies a text and returns a view of the copy. The view outlasts later calls, because growing the
// vectors moves only the pointers to the blocks, not the bytes.
std::string_view TranslationMemory::Keep(std::string_view text) {
  // Blocks of a mebibyte; a long text has one of its own, so that little room is left unused.
  constexpr std::size_t kBlock = 1 << 20;
  if (text.empty()) return {};
  // Texts over 65536 bytes (1048576 / 16) bypass the shared block and leave its fill position
  // alone.
  if (text.size() > kBlock / 16) {
    std::unique_ptr<char[]>& own = long_texts_.emplace_back(new char[text.size()]);
    std::copy(text.begin(), text.end(), own.get());
    return {own.get(), text.size()};
  }
  // Room and use both start at 0, so the first short text makes the first block. Later, what is
  // left of a block is given up when a text does not fit, which is less than 65536 bytes.
  if (block_room_ - block_used_ < text.size()) {
    blocks_.push_back(std::make_unique<char[]>(kBlock));
    block_used_ = 0;
    block_room_ = kBlock;
  }
  char* const at = blocks_.back().get() + block_used_;
  std::copy(text.begin(), text.end(), at);
  block_used_ += text.size();
  return {at, text.size()};
}

// Needs a memory already opened in both memories_ and index_, and leaves the index unsorted until
// EndMemory. The arguments may be views of locals of the caller, since everything is copied here.
void TranslationMemory::Add(std::string_view base, std::string_view text,
                            std::optional<std::string_view> made_from) {
  if (base.empty() || text.empty()) return;
  Translation translation{Keep(base), Keep(text), std::nullopt};
  // An empty made_from still leaves the optional set, so the translation stays under review.
  if (made_from) translation.made_from = Keep(*made_from);
  index_.back().push_back(static_cast<std::uint32_t>(memories_.back().size()));
  memories_.back().push_back(translation);
}

void TranslationMemory::EndMemory() {
  const std::deque<Translation>& memory = memories_.back();
  std::vector<std::uint32_t>& index = index_.back();
  // Stable, because the index holds the translations in the order they were added, and FindExact
  // takes the first fitting one among equal base texts.
  std::stable_sort(index.begin(), index.end(), [&](std::uint32_t a, std::uint32_t b) {
    return memory[a].base < memory[b].base;
  });
  index.shrink_to_fit();
}

void TranslationMemory::BeginCompendium() {
  memories_.emplace_back();
  index_.emplace_back();
  left_out_ = 0;
}

void TranslationMemory::AddCompendiumEntry(const po::PoEntry& entry) {
  // These are skipped without being counted; left_out_ counts only texts that fail conversion. The
  // header falls out here through its empty msgid.
  if (entry.IsPlural() || entry.msgid.empty() || entry.msgstr.empty()) return;
  const std::optional<std::string> base = MeaningOfPo(entry.msgid);
  const std::optional<std::string> text = MeaningOfPo(entry.msgstr);
  if (!base || !text) {
    ++left_out_;
    return;
  }
  std::optional<std::string> made_from;
  if (entry.HasFlag("fuzzy")) {
    // A fuzzy entry always ends up with a made_from, as that alone marks it as under review.
    // Without a previous msgid, or with one that cannot be converted, its own base text serves.
    if (entry.previous_msgid) made_from = MeaningOfPo(*entry.previous_msgid);
    if (!made_from) made_from = *base;
  }
  Add(*base, *text, made_from);
}

std::size_t TranslationMemory::EndCompendium() {
  EndMemory();
  return left_out_;
}

void TranslationMemory::DropCompendium() {
  // Its texts stay in the blocks until the memory goes: only what finds them goes.
  memories_.pop_back();
  // Both vectors shrink together, because index_[m] holds positions in memories_[m].
  index_.pop_back();
}

std::size_t TranslationMemory::AddCompendium(const po::PoFile& file) {
  BeginCompendium();
  for (const po::PoEntry& entry : file.entries) AddCompendiumEntry(entry);
  return EndCompendium();
}

void TranslationMemory::AddSource(const MarkedSource& source, const MarkedSource* base) {
  memories_.emplace_back();
  index_.emplace_back();
  // A part as a translation of its memory's text, or of `base_part`'s.
  const auto take = [&](const MarkedSource& from, const Part& part, const Part* base_part) {
    if (part.lines.empty()) return;
    const std::optional<SourceLine> memory = from.FindMark(part, MarkKind::kMemory);
    const std::optional<SourceLine> untranslated = from.FindMark(part, MarkKind::kUntranslated);
    const std::optional<SourceLine> review = from.FindMark(part, MarkKind::kReview);
    // The mark alone does not rule a part out: one whose text was translated while the mark stayed
    // is still taken, with the base text from that mark.
    if (untranslated && workflow::PartState(from, part) == workflow::State::kUntranslated) {
      return;
    }
    std::optional<std::string> text;
    // The part's own marks come before `base`, since they record the text that was translated,
    // while the base may have changed. A part with neither a mark nor a base part gives nothing.
    if (memory) {
      text = memory->meaning;
    } else if (untranslated) {
      text = untranslated->meaning;  // translated under the mark, not yet brought in step
    } else if (base != nullptr && base_part != nullptr && !base_part->lines.empty()) {
      text = base->Meaning(*base_part);
    }
    if (!text) return;
    std::optional<std::string_view> made_from;
    if (review) made_from = review->meaning;
    Add(*text, from.Meaning(part), made_from);
  };
  // In the order of an export of the source: its keywords, its live strings, its obsolete ones.
  for (const KeywordInfo& info : kKeywords) {
    if (info.keyword == Keyword::kLangId || info.keyword == Keyword::kProgName) continue;
    take(source, source.KeywordPart(info.keyword),
         base ? &base->KeywordPart(info.keyword) : nullptr);
  }
  const auto take_strings = [&](const MarkedSource& from, const MarkedSource* against) {
    for (const workflow::SourceString& string : from.strings) {
      const workflow::SourceString* base_string = against ? against->Find(string.number) : nullptr;
      take(from, string.text, base_string ? &base_string->text : nullptr);
      // Keys pair by position with the live keys of the base. A key beyond them gets no base part
      // and counts only if it has marks.
      const std::vector<const Part*> base_keys =
          base_string ? workflow::LiveKeys(*base_string) : std::vector<const Part*>{};
      for (std::size_t k = 0; k < string.keys.size(); ++k) {
        take(from, string.keys[k], k < base_keys.size() ? base_keys[k] : nullptr);
      }
    }
  };
  take_strings(source, base);
  // The obsolete lines, read as the source they were before, by their marks alone.
  std::string lines;
  for (const SourceLine& line : source.lines) {
    if (!line.obsolete || !line.sound) continue;
    lines += line.Inner();
    lines += "\r\n";
  }
  MarkedSource obsolete;
  // When the gathered lines do not read as a source, they are all passed over and the rest of the
  // memory stands. `obsolete` may end with this call, as Add copies its texts.
  if (!lines.empty() && !workflow::ReadMarkedSource(lines, obsolete)) {
    take_strings(obsolete, nullptr);
  }
  EndMemory();
}

std::optional<TranslationMemory::Found> TranslationMemory::FindExact(const Tag& tag,
                                                                     std::string_view base) const {
  if (base.empty()) return std::nullopt;
  for (std::size_t m = 0; m < memories_.size(); ++m) {
    const std::deque<Translation>& memory = memories_[m];
    const std::vector<std::uint32_t>& index = index_[m];
    // Binary search for the first entry not below `base`; the loop then walks the run of equal
    // base texts.
    const auto first = std::partition_point(index.begin(), index.end(),
                                            [&](std::uint32_t i) { return memory[i].base < base; });
    const Translation* under_review = nullptr;
    for (auto it = first; it != index.end() && memory[*it].base == base; ++it) {
      const Translation& translation = memory[*it];
      if (!Fits(tag, base, translation.text)) continue;
      if (!translation.made_from) return Found{&translation, true};
      if (under_review == nullptr) under_review = &translation;
    }
    // Checked before going to the next memory: a translation under review here wins over a
    // finished one in a later memory. `exact` stays true for it, so callers must look at made_from
    // as well.
    if (under_review != nullptr) return Found{under_review, true};
  }
  return std::nullopt;
}

const Translation* TranslationMemory::FindNear(const Tag& tag, std::string_view base,
                                               double& best) const {
  const Translation* nearest = nullptr;
  const SimilarityTo similar(base);
  for (const std::deque<Translation>& memory : memories_) {
    for (const Translation& translation : memory) {
      // A translation under review is no sound ground for another guess.
      if (translation.made_from) continue;
      const std::size_t sizes = base.size() + translation.base.size();
      // The similarity cannot exceed what the shorter text allows.
      if (2.0 * static_cast<double>(std::min(base.size(), translation.base.size())) <=
          best * static_cast<double>(sizes)) {
        continue;
      }
      const double similarity = similar.Of(translation.base);
      // Strictly greater, so the earlier translation keeps a tie. An equal base text is left to
      // FindExact, and Fits comes last, only for a candidate that would win.
      if (similarity <= best || translation.base == base || !Fits(tag, base, translation.text)) {
        continue;
      }
      nearest = &translation;
      best = similarity;
    }
  }
  return nearest;
}

std::optional<TranslationMemory::Found> Find(std::span<const TranslationMemory* const> memories,
                                             const Tag& tag, std::string_view base, bool near) {
  if (base.empty()) return std::nullopt;
  for (const TranslationMemory* memory : memories) {
    if (auto found = memory->FindExact(tag, base)) return found;
  }
  if (!near) return std::nullopt;
  // Just below the least similarity, so that a match of exactly that much counts.
  double best = kNearEnough - 1e-9;
  const Translation* nearest = nullptr;
  for (const TranslationMemory* memory : memories) {
    // `best` carries over from memory to memory, so a result from a later one is strictly nearer
    // and may replace the earlier.
    if (const Translation* found = memory->FindNear(tag, base, best)) nearest = found;
  }
  if (nearest == nullptr) return std::nullopt;
  return TranslationMemory::Found{nearest, false};
}

std::optional<workflow::Error> Fill(std::string_view base_bytes, std::string_view source_bytes,
                                    std::span<const TranslationMemory* const> memories,
                                    const FillOptions& options, std::string& filled,
                                    FillCounts* counts) {
  const auto fault = [](workflow::Error::Input input, const workflow::SourceFault& f) {
    return workflow::Error{input, f.line, f.column, f.code, f.text};
  };
  MarkedSource base, source;
  if (auto f = workflow::ReadMarkedSource(base_bytes, base)) {
    return fault(workflow::Error::Input::kBase, *f);
  }
  if (auto f = workflow::ReadMarkedSource(source_bytes, source)) {
    return fault(workflow::Error::Input::kSource, *f);
  }
  // The lines that take the place of a part's marks and live lines, at the first of them.
  std::map<std::size_t, std::vector<std::string>> replacements;
  std::vector<bool> dropped(source.lines.size(), false);
  const auto fill = [&](const Tag& tag, const Part* part, const Part& base_part) {
    if (part == nullptr || base_part.lines.empty() ||
        !source.FindMark(*part, MarkKind::kUntranslated) ||
        workflow::PartState(source, part, base, base_part) != workflow::State::kUntranslated) {
      return;
    }
    const std::string base_text = base.Meaning(base_part);
    const std::optional<TranslationMemory::Found> found =
        Find(memories, tag, base_text, options.near);
    if (!found) return;
    const Translation& translation = *found->translation;
    std::optional<std::vector<std::string>> lines =
        LinesOf(tag, translation.text, base_part.lines.size());
    if (!lines) return;
    std::vector<std::string> block{workflow::MarkLine(MarkKind::kMemory, tag, base_text)};
    if (!found->exact || translation.made_from) {
      // The review mark shows the text the translation was really made from: the recorded one for
      // an exact match under review, the similar base text for a near match.
      block.push_back(workflow::MarkLine(MarkKind::kReview, tag,
                                         found->exact ? *translation.made_from : translation.base));
    }
    block.insert(block.end(), lines->begin(), lines->end());
    // The block goes where the earliest mark or live line stood. All the old marks and lines are
    // dropped, so no untranslated mark or earlier review mark remains beside the new ones.
    std::size_t first = source.lines.size();
    for (const std::size_t i : part->marks) first = std::min(first, i);
    for (const std::size_t i : part->lines) first = std::min(first, i);
    for (const std::size_t i : part->marks) dropped[i] = true;
    for (const std::size_t i : part->lines) dropped[i] = true;
    replacements[first] = std::move(block);
    // An exact match under review counts as near, since it too needs a look by the translator.
    if (counts != nullptr)
      ++(found->exact && !translation.made_from ? counts->exact : counts->near);
  };
  for (const workflow::SourceString& base_string : base.strings) {
    if (!base_string.live()) continue;
    const workflow::SourceString* string = source.Find(base_string.number);
    if (string == nullptr || !string->live()) continue;
    fill({Tag::Kind::kText, base_string.number, {}}, &string->text, base_string.text);
    const std::vector<const Part*> base_keys = workflow::LiveKeys(base_string);
    for (std::size_t k = 0; k < base_keys.size() && k < string->keys.size(); ++k) {
      fill({Tag::Kind::kKey, base_string.number, {}}, &string->keys[k], *base_keys[k]);
    }
  }
  for (const KeywordInfo& info : kKeywords) {
    if (info.keyword == Keyword::kLangId || info.keyword == Keyword::kProgName) continue;
    fill({Tag::Kind::kKeyword, 0, info.keyword}, &source.KeywordPart(info.keyword),
         base.KeywordPart(info.keyword));
  }
  // With nothing to fill, the input bytes are handed back directly instead of being put together
  // from lines.
  if (replacements.empty()) {
    filled.assign(source_bytes);
    return std::nullopt;
  }
  std::string out;
  for (std::size_t i = 0; i < source.lines.size(); ++i) {
    const SourceLine& line = source.lines[i];
    // Looked up before the `dropped` test, because the line that holds a block's place is itself
    // dropped.
    if (const auto it = replacements.find(i); it != replacements.end()) {
      // Each new line ends as the line it replaces; one at the end of the source too.
      for (const std::string& text : it->second) {
        out += text;
        out += line.ending.empty() ? std::string_view("\r\n") : line.ending;
      }
      // Takes off the 2 bytes of the last CR LF added above, so a block in place of an
      // unterminated line has line ends between its lines but none after. The block holds at least
      // the memory mark, so those bytes are there.
      if (line.ending.empty()) out.resize(out.size() - 2);
    }
    if (dropped[i]) continue;
    out += line.bytes;
    out += line.ending;
  }
  out += source.tail;
  filled = std::move(out);
  return std::nullopt;
}

}  // namespace mivota::memory
