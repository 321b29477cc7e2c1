// How the mivota commands read a source and write one back (tools/mivota/source_text.h), in
// process: the spellings of an encoding, the declarations of the first two lines, the quick look
// for UTF-8 held against the finding it shortcuts, the form a source is written in, and the path
// a translation names its base by.
#include "tools/mivota/source_text.h"

#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace mivota::tool {
namespace {

TEST(SourceText, EncodingsGoByTheirUsualSpellingsInAnyCase) {
  for (const char* name : {"cp437", "CP437", "IBM437", "ibm437", "437", "Cp-437"}) {
    EXPECT_EQ(EncodingNamed(name), Encoding::kCp437) << name;
  }
  for (const char* name : {"utf-8", "UTF-8", "utf8", "UTF8", "Utf-8"}) {
    EXPECT_EQ(EncodingNamed(name), Encoding::kUtf8) << name;
  }
  for (const char* name : {"", "latin-1", "utf-16", "utf", "cp850", "utf-8 "}) {
    EXPECT_EQ(EncodingNamed(name), std::nullopt) << name;
  }
}

TEST(SourceText, DeclarationsStandOnLineOneOrTwo) {
  struct Case {
    std::string head;
    std::optional<std::string> coding;
    std::uint64_t coding_line, coding_column;
    std::optional<std::string> base;
  };
  const Case cases[] = {
      {"; coding: utf-8\r\nLANGID: \"deu\"\r\n", "utf-8", 1, 11, {}},
      {"; -*- coding: utf-8 -*-\n", "utf-8", 1, 15, {}},
      {"; vim: set fileencoding=utf8 :\n", "utf8", 1, 25, {}},
      {"; coding:utf-8\n", "utf-8", 1, 10, {}},
      {"; EDIT\r\n; coding: cp437\r\n", "cp437", 2, 11, {}},
      // A byte order mark is passed over; columns count from after it.
      {"\xEF\xBB\xBF; coding: utf-8\n", "utf-8", 1, 11, {}},
      // Not a comment line, or on line 3: no declaration.
      {"LANGID: \"deu\" ; coding: utf-8\n", {}, 0, 0, {}},
      {"; a\n; b\n; coding: utf-8\n", {}, 0, 0, {}},
      {"; coding: \n", {}, 0, 0, {}},
      // The base: the rest of its line, spaces and tabs around it left out.
      {"; base: ENGLISH.TXT\r\n", {}, 0, 0, "ENGLISH.TXT"},
      {";base:\t../en/My English.TXT \t\r\n", {}, 0, 0, "../en/My English.TXT"},
      {"; coding: utf-8\n; base: ENGLISH.TXT\n", "utf-8", 1, 11, "ENGLISH.TXT"},
      {"; base: A.TXT\n; base: B.TXT\n", {}, 0, 0, "A.TXT"},
      {"; base:\n", {}, 0, 0, {}},
      // Line ends of every kind, and a head cut within line 2.
      {"; EDIT\r; base: E.TXT", {}, 0, 0, "E.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    const Declarations found = FindDeclarations(c.head);
    ASSERT_EQ(found.coding.has_value(), c.coding.has_value());
    if (c.coding) {
      EXPECT_EQ(found.coding->value, *c.coding);
      EXPECT_EQ(found.coding->line, c.coding_line);
      EXPECT_EQ(found.coding->column, c.coding_column);
    }
    ASSERT_EQ(found.base.has_value(), c.base.has_value());
    if (c.base) {
      EXPECT_EQ(found.base->value, *c.base);
    }
  }
}

// The quick look never misses what the finding it shortcuts finds, however the source is cut
// into blocks, and finds the same first character.
TEST(SourceText, TheQuickLookForUtf8NeverMissesAFinding) {
  std::mt19937 random(27);
  const std::string pieces[] = {"\xC3\x84",
                                "\xE2\x82\xAC",
                                "\xF0\x9F\x98\x80",
                                "\xEF\xBB\xBF",
                                "\x8E",
                                "\xC3",
                                "\x84",
                                "\r\n",
                                "\n",
                                "\r",
                                "a",
                                "\x1A",
                                "1: \"",
                                "\""};
  std::size_t found = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) bytes += pieces[random() % std::size(pieces)];
    Utf8Signs whole;
    whole.Look(bytes);
    Utf8Signs cut;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t size = 1 + random() % 4;
      cut.Look(std::string_view(bytes).substr(at, size));
      at += size;
    }
    const std::optional<Finding> finding = FirstEncodingFinding("S.TXT", bytes);
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(whole.found(), cut.found());
    EXPECT_EQ(whole.first(), cut.first());
    EXPECT_EQ(whole.at_start(), cut.at_start());
    if (finding) {
      ++found;
      EXPECT_TRUE(whole.found());
    }
  }
  EXPECT_GT(found, 100u);
}

TEST(SourceText, ASourceIsWrittenInTheFormItWasReadIn) {
  const std::string source = "; EDIT\r\nLANGID: \"deu\"\r\n1: \"\x8E\"\r\n";
  EXPECT_EQ(InForm(source, {Encoding::kCp437, true, false}), source);
  EXPECT_EQ(InForm(source, {Encoding::kUtf8, false, false}),
            "; EDIT\nLANGID: \"deu\"\n1: \"\xC3\x84\"\n");
  EXPECT_EQ(InForm(source, {Encoding::kUtf8, true, true}),
            "\xEF\xBB\xBF; EDIT\r\nLANGID: \"deu\"\r\n1: \"\xC3\x84\"\r\n");
}

TEST(SourceText, DeclarationsOfANewSourceComeFirstAndReplaceThoseItHad) {
  const SourceForm cp437{Encoding::kCp437, true, false};
  const SourceForm utf8{Encoding::kUtf8, false, false};
  EXPECT_EQ(WithDeclarations("; EDIT\r\nLANGID: \"deu\"\r\n", cp437, false, "EN.TXT"),
            "; base: EN.TXT\r\n; EDIT\r\nLANGID: \"deu\"\r\n");
  EXPECT_EQ(WithDeclarations("; EDIT\r\n", utf8, false, "EN.TXT"),
            "; coding: utf-8\r\n; base: EN.TXT\r\n; EDIT\r\n");
  EXPECT_EQ(WithDeclarations("; coding: cp437\r\n; base: OLD.TXT\r\n; EDIT\r\n", cp437, true,
                             std::nullopt),
            "; coding: cp437\r\n; EDIT\r\n");
  // Only the first two lines declare anything.
  EXPECT_EQ(WithDeclarations("; a\r\n; b\r\n; base: X\r\n", cp437, false, "E.TXT"),
            "; base: E.TXT\r\n; a\r\n; b\r\n; base: X\r\n");
  EXPECT_EQ(WithDeclarations("", cp437, false, std::nullopt), "");
}

TEST(SourceText, ATranslationNamesItsBaseFromItsOwnDirectory) {
  test::FakePlatform platform;
  EXPECT_EQ(BasePathFrom(platform, "GERMAN.TXT", "ENGLISH.TXT"), "ENGLISH.TXT");
  EXPECT_EQ(BasePathFrom(platform, "de/GERMAN.TXT", "ENGLISH.TXT"), "../ENGLISH.TXT");
  EXPECT_EQ(BasePathFrom(platform, "de/GERMAN.TXT", "en/ENGLISH.TXT"), "../en/ENGLISH.TXT");
  EXPECT_EQ(BasePathFrom(platform, "de/GERMAN.TXT", "de/./ENGLISH.TXT"), "ENGLISH.TXT");
  EXPECT_EQ(BasePathFrom(platform, "-", "en/ENGLISH.TXT"), "en/ENGLISH.TXT");
  EXPECT_EQ(BasePathFrom(platform, "de/GERMAN.TXT", "/lang/ENGLISH.TXT"), "/lang/ENGLISH.TXT");
  EXPECT_EQ(BasePathFrom(platform, "GERMAN.TXT", "-"), std::nullopt);
  // And the declaration is taken from there.
  Declarations declarations;
  declarations.base = {"../ENGLISH.TXT", 1, 9};
  EXPECT_EQ(DeclaredBase("de/GERMAN.TXT", declarations), "de/../ENGLISH.TXT");
  EXPECT_EQ(DeclaredBase("GERMAN.TXT", declarations), "../ENGLISH.TXT");
  EXPECT_EQ(DeclaredBase("-", declarations), "../ENGLISH.TXT");
  declarations.base = {"/lang/ENGLISH.TXT", 1, 9};
  EXPECT_EQ(DeclaredBase("de/GERMAN.TXT", declarations), "/lang/ENGLISH.TXT");
  EXPECT_EQ(DeclaredBase("de/GERMAN.TXT", {}), std::nullopt);
}

// A reading gives code page 437 bytes, as mivotac reads them, in the encoding that the option or
// the declaration chooses, and refuses the two when they disagree.
TEST(SourceText, AReadingChoosesItsEncoding) {
  struct Case {
    std::string bytes;
    std::optional<Encoding> option;
    std::string read;  // empty: Begin refuses
  };
  const Case cases[] = {
      {"1: \"\x8E\"\r\n", std::nullopt, "1: \"\x8E\"\r\n"},
      {"1: \"\xC3\x84\"\n", Encoding::kUtf8, "1: \"\x8E\"\r\n"},
      {"\xEF\xBB\xBF; coding: utf-8\n1: \"\xC3\x84\"\n", std::nullopt,
       "; coding: utf-8\r\n1: \"\x8E\"\r\n"},
      {"; coding: utf-8\n", Encoding::kUtf8, "; coding: utf-8\r\n"},
      {"; coding: utf-8\n", Encoding::kCp437, ""},
      {"; coding: latin-1\n", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    MemorySource raw(c.bytes);
    SourceReading reading(raw, "S.TXT", c.option);
    const std::optional<Finding> fault = reading.Begin();
    EXPECT_EQ(fault.has_value(), c.read.empty());
    if (fault) {
      EXPECT_EQ(fault->code, FindingCode::kEncoding);
      EXPECT_EQ(fault->line, 1u);
      continue;
    }
    std::string read;
    char block[3];
    while (const std::optional<std::size_t> n = reading.Read(block, sizeof block)) {
      if (*n == 0) break;
      read.append(block, *n);
    }
    EXPECT_EQ(read, c.read);
  }
}

}  // namespace
}  // namespace mivota::tool
