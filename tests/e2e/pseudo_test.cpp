// mivota pseudo through the real binaries: the pseudo-language of the bundled English source
// compiles with mivotac, passes mivota check against its base with only the warnings it trips on
// purpose left out, and keeps every placeholder, escape and key text of its base in place while
// its texts grow by a third; a base near the limit of the offsets grows up to 90% of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace mivota::test {
namespace {

using Json = nlohmann::json;

// The two warnings of `check --reference` that a pseudo-language trips on purpose: a text of one
// byte becomes one of several, and a text without a letter that has an accent stays the base's.
const std::vector<std::string> kIgnored = {"--ignore", "length", "--ignore", "unchanged"};

constexpr unsigned char kOpen = 0xAE, kClose = 0xAF, kDot = 0xFA;  // « » · in code page 437

// The letters a pseudo-language accents, by the byte it gives them: a ring, c cedilla, e acute,
// i circumflex, n tilde, o and u and y diaeresis, and the capitals code page 437 has of them.
const std::map<unsigned char, char> kUnaccented = {
    {0x86, 'a'}, {0x87, 'c'}, {0x82, 'e'}, {0x8C, 'i'}, {0xA4, 'n'}, {0x94, 'o'}, {0x81, 'u'},
    {0x98, 'y'}, {0x8F, 'A'}, {0x80, 'C'}, {0x90, 'E'}, {0xA5, 'N'}, {0x99, 'O'}, {0x9A, 'U'},
};

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// The entries of a language file as `mivota dump --json` shows them.
Json Entries(const TempDir& dir, const std::string& file) {
  const RunResult dump = RunMivota(dir.path(), {"dump", "--json", file});
  EXPECT_EQ(dump.status, 0) << dump.err;
  return Json::parse(dump.out).at("entries");
}

std::uint64_t TextArea(const Json& entries) {
  std::uint64_t size = 0;
  for (const Json& e : entries) size += e.at("length").get<std::uint64_t>();
  return size;
}

// The text of a pseudo-language without its brackets and padding, and its accented letters
// back as they were: the base's text again, when nothing of it was lost or moved.
struct Undone {
  std::string text;
  std::size_t padding = 0;
  bool bracketed = false;
};
Undone Undo(const std::string& pseudo) {
  Undone undone;
  const std::size_t open = pseudo.find(static_cast<char>(kOpen));
  const std::size_t close = pseudo.rfind(static_cast<char>(kClose));
  std::string text = pseudo;
  if (open != std::string::npos && close != std::string::npos && open < close) {
    undone.bracketed = true;
    std::size_t pad = close;
    while (pad > open + 1 && (static_cast<unsigned char>(text[pad - 1]) == kDot ||
                              (text[pad - 1] == ' ' && pad - 1 > open + 1 &&
                               static_cast<unsigned char>(text[pad - 2]) == kDot))) {
      --pad;
    }
    undone.padding = close - pad;
    text = text.substr(0, open) + text.substr(open + 1, pad - open - 1) + text.substr(close + 1);
  }
  for (char& c : text) {
    if (const auto it = kUnaccented.find(static_cast<unsigned char>(c)); it != kUnaccented.end()) {
      c = it->second;
    }
  }
  undone.text = text;
  return undone;
}

TEST(Pseudo, TheBundledEnglishCompilesPassesCheckAndKeepsEveryPlaceholderEscapeAndKey) {
  TempDir dir;
  const auto english = ReadFile(std::string(MIVOTA_EXAMPLES_DIR) + "/ENGLISH.TXT");
  ASSERT_TRUE(english);
  WriteFile(dir / "ENGLISH.TXT", *english);

  const RunResult pseudo = RunMivota(dir.path(), {"pseudo", "ENGLISH.TXT", "-o", "PSEUDO.TXT"});
  EXPECT_EQ(pseudo.status, 0) << pseudo.err;
  EXPECT_EQ(pseudo.out + pseudo.err, "");
  // The pseudo-language's file sits beside the base's and replaces nothing.
  EXPECT_EQ(RunMivotac(dir.path(), {"ENGLISH.TXT"}).status, 0);
  const RunResult compiled = RunMivotac(dir.path(), {"PSEUDO.TXT"});
  EXPECT_EQ(compiled.status, 0) << compiled.out;
  EXPECT_NE(compiled.out.find("Writing file EDIT.QPS"), std::string::npos) << compiled.out;

  std::vector<std::string> check = {"check", "--werror", "--reference", "ENGLISH.TXT"};
  check.insert(check.end(), kIgnored.begin(), kIgnored.end());
  check.push_back("PSEUDO.TXT");
  const RunResult checked = RunMivota(dir.path(), check);
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.err, "");
  // Without them, those two are all that the comparison finds.
  const RunResult all = RunMivota(
      dir.path(), {"check", "--format", "json", "--reference", "ENGLISH.TXT", "PSEUDO.TXT"});
  const Json findings = Json::parse(all.out).at("findings");
  for (const Json& finding : findings) {
    const std::string code = finding.at("code");
    EXPECT_TRUE(code == "length" || code == "unchanged") << finding.dump();
  }

  const Json base = Entries(dir, "EDIT.ENG"), made = Entries(dir, "EDIT.QPS");
  ASSERT_EQ(made.size(), base.size());
  std::size_t base_bytes = 0, made_bytes = 0, placeholders = 0, controls = 0;
  for (std::size_t i = 0; i < base.size(); ++i) {
    const Json &b = base[i], &m = made[i];
    SCOPED_TRACE("string " + std::to_string(b.at("id").get<int>()));
    EXPECT_EQ(m.at("id"), b.at("id"));
    EXPECT_EQ(m.at("keys"), b.at("keys"));
    const std::string base_text = FromHex(b.at("text").at("hex"));
    const std::string made_text = FromHex(m.at("text").at("hex"));
    // Every byte of the base's text in its place: the placeholders, the bytes of the escapes,
    // the spaces and punctuation; the letters only accented.
    const Undone undone = Undo(made_text);
    EXPECT_EQ(undone.text, base_text) << m.at("text").at("text");
    EXPECT_TRUE(undone.bracketed);
    // Padded by a third of the text, rounded up: the English texts all have room for it.
    EXPECT_EQ(undone.padding, (base_text.size() + 2) / 3);
    EXPECT_NE(made_text, base_text);
    for (std::size_t at = 0; (at = base_text.find('%', at)) != std::string::npos; at += 2) {
      ++placeholders;
    }
    for (const char c : base_text) controls += static_cast<unsigned char>(c) < 0x20;
    base_bytes += base_text.size();
    made_bytes += made_text.size();
  }
  // The example holds placeholders and escapes of each kind to keep.
  EXPECT_GE(placeholders, 10u);
  EXPECT_GE(controls, 6u);
  // About a third longer, with the brackets a little more.
  EXPECT_GE(made_bytes * 3, base_bytes * 4);
  EXPECT_LE(made_bytes * 2, base_bytes * 3);
}

// A base of `strings` texts of `size` bytes each, numbered from 1.
std::string ManyTexts(int strings, std::size_t size) {
  std::string base = "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n";
  for (int n = 1; n <= strings; ++n) {
    base += std::to_string(n) + ": \"" + std::string(size - 1, 'a') + ".\"\r\n";
  }
  return base;
}

TEST(Pseudo, ABaseNearTheOffsetLimitGrowsUpTo90PercentOfItAndNoFurther) {
  struct Case {
    int strings;
    std::size_t size;
    std::uint64_t text_area;  // of the pseudo-language's language file
    std::string stderr_text;
  };
  const Case cases[] = {
      // 57,600 bytes: room for 1,381 more, 640 of them the brackets; padding of 60 for the
      // first 12 texts, 21 for the 13th, none after it.
      {320, 180, 58981,
       "BASE.TXT: warning: the texts grow no further from string 13 on: they have 58981 bytes, "
       "and more would pass 58981, 90% of the 65535 bytes that the offsets of the language "
       "file can reach\n"},
      // Past 90% already: letters accented, nothing longer.
      {330, 180, 330 * 180,
       "BASE.TXT: warning: the texts grow no further from string 1 on: they have 59400 bytes, "
       "and more would pass 58981, 90% of the 65535 bytes that the offsets of the language "
       "file can reach\n"},
      // Far below: every text a third longer and bracketed.
      {10, 180, 10 * (180 + 60 + 2), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.strings) + " texts");
    TempDir dir;
    WriteFile(dir / "BASE.TXT", ManyTexts(c.strings, c.size));
    const RunResult pseudo = RunMivota(dir.path(), {"pseudo", "BASE.TXT", "-o", "PSEUDO.TXT"});
    EXPECT_EQ(pseudo.status, 0);
    EXPECT_EQ(pseudo.err, c.stderr_text);
    ASSERT_EQ(RunMivotac(dir.path(), {"BASE.TXT"}).status, 0);
    const RunResult compiled = RunMivotac(dir.path(), {"PSEUDO.TXT"});
    ASSERT_EQ(compiled.status, 0) << compiled.out;
    const Json base = Entries(dir, "EDIT.ENG"), made = Entries(dir, "EDIT.QPS");
    EXPECT_EQ(TextArea(made), c.text_area);
    ASSERT_EQ(made.size(), base.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
      const Undone undone = Undo(FromHex(made[i].at("text").at("hex")));
      EXPECT_EQ(undone.text, FromHex(base[i].at("text").at("hex"))) << i;
    }
    if (c.text_area <= 58981) {
      std::vector<std::string> check = {"check", "--werror", "--reference", "BASE.TXT"};
      check.insert(check.end(), kIgnored.begin(), kIgnored.end());
      check.push_back("PSEUDO.TXT");
      const RunResult checked = RunMivota(dir.path(), check);
      EXPECT_EQ(checked.status, 0) << checked.err;
    }
  }
}

// A base with texts at the 255-byte limit, of the stored text and of the source line: nothing is
// cut, and the pseudo-language passes the check as the English one does.
TEST(Pseudo, TextsAtThe255ByteLimitsArePaddedLessNeverCut) {
  TempDir dir;
  std::string base = "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n";
  base += "1+ \"yn\"\r\n1: \"" + std::string(250, 'e') + "\"\r\n";  // 253 stored
  base += "2: \"" + std::string(240, 'o') + "\"\r\n";               // line of 246 bytes
  base += "3: \"" + std::string(200, 'u') + "\"\r\n3: \"" + std::string(53, 'u') + ".\"\r\n";
  base += "4: \"" + std::string(249, 'a') + "\" and a remark beyond the 255 bytes of a line\r\n";
  WriteFile(dir / "BASE.TXT", base);
  ASSERT_EQ(RunMivota(dir.path(), {"pseudo", "BASE.TXT", "-o", "PSEUDO.TXT"}).status, 0);
  ASSERT_EQ(RunMivotac(dir.path(), {"BASE.TXT"}).status, 0);
  ASSERT_EQ(RunMivotac(dir.path(), {"PSEUDO.TXT"}).status, 0);
  const Json b = Entries(dir, "EDIT.ENG"), m = Entries(dir, "EDIT.QPS");
  ASSERT_EQ(m.size(), b.size());
  for (std::size_t i = 0; i < m.size(); ++i) {
    EXPECT_LE(m[i].at("length").get<int>(), 255);
    EXPECT_EQ(m[i].at("keys"), b[i].at("keys"));
    EXPECT_EQ(Undo(FromHex(m[i].at("text").at("hex"))).text, FromHex(b[i].at("text").at("hex")))
        << i;
  }
  // The one finding is the base's own: its line 8 passes the 255 bytes that mivotac reads.
  std::vector<std::string> check = {"check", "--format", "json", "--reference", "BASE.TXT"};
  check.insert(check.end(), kIgnored.begin(), kIgnored.end());
  check.push_back("PSEUDO.TXT");
  const Json findings = Json::parse(RunMivota(dir.path(), check).out).at("findings");
  ASSERT_EQ(findings.size(), 1u) << findings.dump();
  EXPECT_EQ(findings[0].at("code"), "long-line");
  EXPECT_EQ(findings[0].at("line"), 8);
}

}  // namespace
}  // namespace mivota::test
