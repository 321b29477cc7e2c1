// The pseudo-language in process, on many random bases: what the compiler stores of it is the
// base's text, its letters accented, in brackets and padding that stay within the limits, and a
// comparison with the base finds nothing but the two differences it makes on purpose.
#include "tools/pseudo/pseudo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "langdata/record.h"
#include "source/byte_source.h"
#include "source/reader.h"
#include "textutil/textutil.h"
#include "tools/check/consistency.h"

namespace mivota::pseudo {
namespace {

// Pieces of texts: words, spaces and punctuation, placeholders of each identifier in both cases,
// escapes of each kind (also a caret before a placeholder, and a hash that takes a placeholder's
// "%" and gives nothing), and what ends a text line open: a caret, a hash short of its digits.
const std::vector<std::string> kPieces = {
    "Save", "the file", "Yes", "no", "quit", "Ok",  "x",   " ",   "  ",    ".",
    "?",    "!",        ":",   ",",  "%E",   "%e",  "%L",  "%l",  "%R",    "%r",
    "%N",   "%n",       "%S",  "%s", "%Y",   "%y",  "^G",  "^a",  "^%E",   "#0D#0A",
    "#25",  "#41",      "#4",  "#",  "^",    "(1)", "[2]", "100", "Enter", "#2%E",
};

// The pieces that may end a text line only.
bool EndsALine(const std::string& piece) { return piece == "#4" || piece == "#" || piece == "^"; }

std::string RandomValue(std::mt19937& random, std::size_t pieces) {
  std::string value;
  for (std::size_t i = 0; i < pieces; ++i) {
    const std::string& piece = kPieces[random() % kPieces.size()];
    if (EndsALine(piece) && i + 1 != pieces) continue;
    value += piece;
  }
  return value;
}

std::string RandomBase(std::mt19937& random) {
  std::string base = "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n";
  const int strings = 1 + static_cast<int>(random() % 12);
  for (int n = 1; n <= strings; ++n) {
    const std::string number = std::to_string(1 + random() % 40);
    if (random() % 3 == 0)
      base += number + "+ \"" + RandomValue(random, 1 + random() % 2) + "\"\r\n";
    // Now and then a text near the 255 bytes of a line or of a stored text.
    const bool long_one = random() % 6 == 0;
    const std::size_t lines = 1 + random() % 3;
    for (std::size_t l = 0; l < lines; ++l) {
      std::string value = RandomValue(random, 1 + random() % 8);
      if (long_one) value = std::string(200 + random() % 50, 'e') + value;
      base += number + ": \"" + value.substr(0, 248) + "\"\r\n";
    }
  }
  return base;
}

std::optional<LanguageRecord> Compile(const std::string& source) {
  LanguageRecord record;
  MemorySource bytes(source);
  if (ReadSource(bytes, record)) return std::nullopt;
  return record;
}

// A stored text apart into its key texts (each with its 0x00) and its text.
std::pair<std::string, std::string> Split(std::string_view stored) {
  const std::size_t keys = stored.rfind('\0');
  const std::size_t at = keys == std::string_view::npos ? 0 : keys + 1;
  return {std::string(stored.substr(0, at)), std::string(stored.substr(at))};
}

TEST(PseudoLanguage, TheCompiledTextIsTheBasesAccentedBracketedAndPaddedWithinTheLimits) {
  std::mt19937 random(34);
  const std::string open = "\xAE", close = "\xAF";
  int compared = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string base = RandomBase(random);
    const auto base_record = Compile(base);
    if (!base_record) continue;  // a piece made a fault: mivotac refuses that base
    std::string made;
    Summary summary;
    ASSERT_FALSE(MakePseudoSource(base, {}, made, &summary)) << base;
    const auto made_record = Compile(made);
    ASSERT_TRUE(made_record) << made;
    EXPECT_EQ(std::count(made.begin(), made.end(), '\n'),
              std::count(base.begin(), base.end(), '\n'));
    std::size_t bracketed = 0;
    for (int n = 1; n <= kMaxStringNumber; ++n) {
      const StringEntry* base_entry = base_record->slots[n];
      const StringEntry* m = made_record->slots[n];
      ASSERT_EQ(base_entry == nullptr, m == nullptr) << n;
      if (base_entry == nullptr) continue;
      SCOPED_TRACE(base + "string " + std::to_string(n));
      EXPECT_EQ(m->Id, base_entry->Id);
      const auto [base_keys, base_text] = Split(base_entry->Text.view());
      const auto [made_keys, made_text] = Split(m->Text.view());
      EXPECT_EQ(made_keys, base_keys);
      // Undone: the brackets and the padding out, the letters back.
      std::string undone = made_text;
      const std::size_t o = undone.find(open), c = undone.rfind(close);
      if (o != std::string::npos && c != std::string::npos) {
        ++bracketed;
        const std::size_t padding = made_text.size() - base_text.size() - 2;
        ASSERT_LE(padding, PaddingFor(base_text.size()));
        EXPECT_EQ(undone.substr(c - padding, padding), Padding(padding));
        undone =
            undone.substr(0, o) + undone.substr(o + 1, c - padding - o - 1) + undone.substr(c + 1);
        // Where there was room, a third.
        if (base_entry->Text.size() + 2 + PaddingFor(base_text.size()) <= 200) {
          EXPECT_EQ(padding, PaddingFor(base_text.size()));
        }
      } else {
        EXPECT_EQ(made_text.size(), base_text.size());
      }
      // Each byte the base's, or its letter accented (a letter that an escape gives stays).
      ASSERT_EQ(undone.size(), base_text.size()) << undone;
      for (std::size_t i = 0; i < undone.size(); ++i) {
        const auto u = static_cast<unsigned char>(undone[i]);
        const auto b = static_cast<unsigned char>(base_text[i]);
        EXPECT_TRUE(u == b || u == PseudoLetter(b)) << i << ": " << undone;
      }
      // What a check against the base finds is one of the two differences made on purpose.
      for (const tool::Difference& d : tool::CompareTexts(made_text, base_text)) {
        EXPECT_TRUE(d.code == tool::FindingCode::kLength || d.code == tool::FindingCode::kUnchanged)
            << d.text;
      }
      ++compared;
    }
    EXPECT_EQ(summary.bracketed, bracketed);
  }
  EXPECT_GE(compared, 500);
}

// Each letter and its capital become a letter and the capital that code page 437 makes of it,
// where it has one; nothing but letters changes.
TEST(PseudoLanguage, LettersBecomeAccentedLettersOfTheirShapeAndCase) {
  int accented = 0;
  for (int c = 0; c < 256; ++c) {
    const unsigned char to = PseudoLetter(static_cast<unsigned char>(c));
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) {
      EXPECT_EQ(to, c) << c;
      continue;
    }
    if (to == c) continue;
    ++accented;
    EXPECT_GE(to, 0x80) << c;
    if (c >= 'a' && c <= 'z') {
      const unsigned char capital = PseudoLetter(static_cast<unsigned char>(c - 0x20));
      if (UpCaseChar(to) != to) {
        EXPECT_EQ(UpCaseChar(to), capital) << c;
      }
    }
  }
  EXPECT_EQ(accented, 14);
}

}  // namespace
}  // namespace mivota::pseudo
