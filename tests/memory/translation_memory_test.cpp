// The translation memory in process: what it fills, where, and what it never brings in.
#include "tools/memory/translation_memory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/memory/memory_corpus.h"
#include "tools/exchange/po_exchange.h"
#include "tools/workflow/workflow.h"

namespace mivota::memory {
namespace {

// `text` with each LF made CR LF.
std::string Crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string Filled(const std::string& base, const std::string& source,
                   const std::vector<const TranslationMemory*>& memories, bool near = true,
                   FillCounts* counts = nullptr) {
  std::string filled;
  EXPECT_FALSE(Fill(base, source, memories, {near}, filled, counts));
  return filled;
}

TranslationMemory FromSource(const std::string& source) {
  workflow::MarkedSource marked;
  EXPECT_FALSE(workflow::ReadMarkedSource(source, marked));
  TranslationMemory memory;
  memory.AddSource(marked, nullptr);
  return memory;
}

const std::string kBase = Crlf(
    "LANGID: \"eng\"\nPROGNAME: \"edit\"\nYESDEF: \"Y\"\n1+ \"YN\"\n1: \"Save the file %S?\"\n"
    "2: \"File not found.\"\n2: \" Try again.\"\n3: \"Disk full\"\n4: \"Files not found.\"\n");

// Where a fill stands and what it writes: the memory of the base text and the translation in
// place of the untranslated mark and its copy, a text in as many lines as the base's, a review
// mark with the memory's base text for a near match; every other line as it was.
TEST(TranslationMemory, AFillTakesThePlaceOfTheUntranslatedMarkAndItsCopy) {
  const TranslationMemory memory =
      FromSource(Crlf("LANGID: \"deu\"\n;= YESDEF: \"Y\"\nYESDEF: \"J\"\n;= 7+ \"YN\"\n7+ \"jn\"\n"
                      ";= 8: \"File not found. Try again.\"\n8: \"Datei fehlt. Nochmal.\"\n"
                      ";= 9: \"Disk full\"\n;! 9: \"Disk is full\"\n9: \"Platte voll\"\n"
                      ";= 10: \"File not found.\"\n10: \"Datei fehlt.\"\n"));
  std::string init;
  ASSERT_FALSE(workflow::Init(kBase, {"deu", std::nullopt, true}, init));
  FillCounts counts;
  EXPECT_EQ(Filled(kBase, init, {&memory}, true, &counts),
            Crlf("LANGID: \"deu\"\n;? PROGNAME: \"EDIT\"\nPROGNAME: \"edit\"\n"
                 ";= YESDEF: \"Y\"\nYESDEF: \"J\"\n"
                 ";= 1+ \"YN\"\n1+ \"JN\"\n;? 1: \"Save the file %S?\"\n1: \"Save the file %S?\"\n"
                 ";= 2: \"File not found. Try again.\"\n2: \"Datei fehlt. Nochmal.\"\n2: \"\"\n"
                 ";= 3: \"Disk full\"\n;! 3: \"Disk is full\"\n3: \"Platte voll\"\n"
                 ";= 4: \"Files not found.\"\n;! 4: \"File not found.\"\n4: \"Datei fehlt.\"\n"));
  EXPECT_EQ(counts.exact, 3u);
  EXPECT_EQ(counts.near, 2u);
}

// Two runs fill what one does: a filled part is no longer untranslated, and update keeps it.
TEST(TranslationMemory, AFilledSourceIsInStepAndFillsNoMore) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Corpus corpus(seed);
    const std::string base1 = corpus.Base();
    const TranslationMemory memory = FromSource(corpus.Translation(base1, "deu"));
    const std::string base = corpus.Base();
    std::string init;
    ASSERT_FALSE(workflow::Init(base, {"fra", std::nullopt, corpus.OneIn(2)}, init));
    const std::string once = Filled(base, init, {&memory});
    EXPECT_EQ(Filled(base, once, {&memory}), once);
    std::string updated;
    ASSERT_FALSE(workflow::Update(base, once, {}, updated));
    EXPECT_EQ(updated, once);
  }
}

// The placeholders of a text, each identifier counted, and its control bytes (a tab is text).
std::map<char, int> Placeholders(std::string_view meaning) {
  std::map<char, int> counts;
  for (std::size_t i = 0; i + 1 < meaning.size(); ++i) {
    if (meaning[i] == '%' &&
        std::string_view("ELNRSYnsy").find(meaning[i + 1]) != std::string_view::npos) {
      ++counts[meaning[++i]];
    }
  }
  return counts;
}
std::string ControlBytes(std::string_view meaning) {
  std::string bytes;
  for (const char c : meaning) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) bytes += c;
  }
  return bytes;
}

// Memories whose translations now and then add, drop or change a placeholder or a control byte:
// a fill never carries a placeholder or a control byte that its base text lacks, nor lacks one
// its base text has.
TEST(TranslationMemory, NothingFilledCarriesAPlaceholderOrEscapeTheBaseLacks) {
  static const char* const kDamage[] = {"%E ", "^G", "#0D#0A", "%s", "^[", "#7F"};
  std::size_t filled_parts = 0, sound_fills = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Corpus corpus(seed);
    const std::string base1 = corpus.Base();
    std::string translation = corpus.Translation(base1, "deu");
    const std::string sound = translation;
    // Damage some translated lines: "<deu> " begins each.
    for (std::size_t at = 0; (at = translation.find("<deu> ", at)) != std::string::npos; ++at) {
      if (corpus.OneIn(2)) continue;
      const std::string damage = kDamage[corpus.Below(6)];
      if (corpus.OneIn(3)) {
        // Drop the first placeholder or escape of the line instead.
        const std::size_t end = translation.find("\"\r\n", at);
        const std::size_t mark = translation.find_first_of("%^#", at);
        if (mark < end && mark + 1 < end && translation[mark + 1] != '"') {
          translation.erase(mark, translation[mark] == '#' ? 3 : 2);
        }
        continue;
      }
      translation.insert(at + 6, damage);
    }
    workflow::MarkedSource check;
    if (workflow::ReadMarkedSource(translation, check)) continue;  // a damage the compiler refuses
    const TranslationMemory memory = FromSource(translation);
    po::PoFile compendium;
    std::vector<exchange::Finding> findings;
    ASSERT_TRUE(exchange::ExportPo(base1, translation, {"B", "2026-12-22 12:00+0000"}, compendium,
                                   findings));
    TranslationMemory from_po;
    from_po.AddCompendium(compendium);
    const std::string base = corpus.Base();
    std::string init;
    ASSERT_FALSE(workflow::Init(base, {"fra", std::nullopt, true}, init));
    const TranslationMemory undamaged = FromSource(sound);
    for (const TranslationMemory* used :
         std::vector<const TranslationMemory*>{&memory, &from_po, &undamaged}) {
      const std::string filled = Filled(base, init, {used});
      workflow::MarkedSource source, base_source;
      ASSERT_FALSE(workflow::ReadMarkedSource(filled, source));
      ASSERT_FALSE(workflow::ReadMarkedSource(base, base_source));
      for (const workflow::SourceString& string : base_source.strings) {
        const workflow::SourceString* mine = source.Find(string.number);
        ASSERT_NE(mine, nullptr);
        const std::string base_text = base_source.Meaning(string.text);
        const std::string text = source.Meaning(mine->text);
        if (source.FindMark(mine->text, workflow::MarkKind::kUntranslated)) continue;
        if (used == &undamaged) {
          sound_fills += 2;  // for the two damaged memories
          continue;
        }
        ++filled_parts;
        SCOPED_TRACE(base_text + " filled as " + text);
        EXPECT_EQ(Placeholders(text), Placeholders(base_text));
        for (const char c : ControlBytes(text)) {
          EXPECT_NE(base_text.find(c), std::string::npos) << "control byte " << int(c);
        }
      }
    }
  }
  EXPECT_GT(filled_parts, 50u);
  EXPECT_LT(filled_parts + 20, sound_fills) << "the damaged translations fill as much";
}

}  // namespace
}  // namespace mivota::memory
