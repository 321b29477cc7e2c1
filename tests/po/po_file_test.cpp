// The model of a PO file: the header's fields and finding entries.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/po/po_test_util.h"
#include "tools/po/po_file.h"

namespace mivota::po {
namespace {

// Sets nothing but the header's msgstr, which is where a PO file keeps its fields, one to a line.
PoFile WithHeader(std::string fields) {
  return PoFile{.header = PoEntry{.msgstr = std::move(fields)}};
}

// The order matters: Language-Team stands before Language to catch a match on a mere prefix, and a
// second Language comes last to show that the first one wins.
constexpr const char* kFields =
    "Project-Id-Version: demo 1.0\n"
    "Language-Team: French\n"
    "Language: fr\n"
    "Content-Type: text/plain; charset=UTF-8\n"
    "X-Mivota-LangId:   FR\n"
    "X-Empty:\n"
    "no field here\n"
    "Language: de\n";

TEST(HeaderField, ReadsTheValueOfTheFirstFieldOfTheName) {
  const struct {
    const char* name;
    std::optional<std::string> value;
  } cases[] = {
      {"Language", "fr"},  // not Language-Team, and the first of two
      {"Language-Team", "French"},
      {"X-Mivota-LangId", "FR"},  // without the spaces after the colon
      {"X-Empty", ""},
      {"x-mivota-langid", std::nullopt},  // names compare exactly
      {"Project-Id", std::nullopt},
      {"no field here", std::nullopt},
      {"", std::nullopt},
  };
  const PoFile file = WithHeader(kFields);
  for (const auto& c : cases) EXPECT_EQ(HeaderField(file, c.name), c.value) << c.name;
  // A file without a header gives the same answer as a header that lacks the field, whereas a
  // field with no value gives an empty string.
  EXPECT_EQ(HeaderField(PoFile{}, "Language"), std::nullopt);
}

// A replaced field is written anew with one space after the colon, so "Language:fr" set to nothing
// becomes "Language: ".
TEST(SetHeaderField, ReplacesInPlaceOrAddsAtTheEnd) {
  const struct {
    const char* fields;
    const char* name;
    const char* value;
    const char* expected;
  } cases[] = {
      {"A: 1\nLanguage: fr\nB: 2\n", "Language", "de", "A: 1\nLanguage: de\nB: 2\n"},
      {"Language:fr\n", "Language", "", "Language: \n"},
      {"A: 1\n", "X-Mivota-ProgName", "DEMO", "A: 1\nX-Mivota-ProgName: DEMO\n"},
      {"A: 1", "B", "2", "A: 1\nB: 2\n"},  // the last field had no LF
      {"", "B", "2", "B: 2\n"},
  };
  for (const auto& c : cases) {
    PoFile file = WithHeader(c.fields);
    SetHeaderField(file, c.name, c.value);
    EXPECT_EQ(file.header->msgstr, c.expected) << c.fields;
    EXPECT_EQ(HeaderField(file, c.name), c.value) << c.fields;
  }
  PoFile none;
  SetHeaderField(none, "Language", "fr");
  EXPECT_EQ(Describe(none), "header @0 msgid\"\" msgstr\"Language: fr\\n\"\n");
}

// The value ends at a semicolon and keeps its case, and the placeholder CHARSET is returned like
// any other name.
TEST(HeaderCharset, IsTheCharsetOfContentType) {
  const struct {
    const char* fields;
    std::optional<std::string> charset;
  } cases[] = {
      {"Content-Type: text/plain; charset=UTF-8\n", "UTF-8"},
      {"Content-Type: text/plain; charset=CHARSET\n", "CHARSET"},
      {"Content-Type: text/plain; charset=utf-8; format=flowed\n", "utf-8"},
      {"Content-Type: text/plain\n", std::nullopt},
      {"Language: fr\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(HeaderCharset(WithHeader(c.fields)), c.charset) << c.fields;
}

TEST(FindEntry, FindsByMsgctxtAndMsgid) {
  PoFile file;
  // Three entries share the msgid "a" and differ in context alone: none, "12:" and the empty
  // string. A lookup that took an empty context for a missing one would return the wrong entry.
  ASSERT_FALSE(ReadPo(R"(msgid ""
msgstr "Language: fr\n"

msgid "a"
msgstr "1"

msgctxt "12:"
msgid "a"
msgstr "2"

msgctxt ""
msgid "a"
msgstr "3"

#~ msgctxt "12:"
#~ msgid "old"
#~ msgstr "4"
)",
                      file));
  const auto msgstr = [&](std::optional<std::string> msgctxt, std::string_view msgid) {
    const PoEntry* entry = FindEntry(file, msgctxt, msgid);
    return entry ? entry->msgstr : "(none)";
  };
  EXPECT_EQ(msgstr(std::nullopt, "a"), "1");
  EXPECT_EQ(msgstr("12:", "a"), "2");
  EXPECT_EQ(msgstr("", "a"), "3");
  // Obsolete entries are found like live ones, so a caller that wants live ones has to check for
  // itself.
  EXPECT_EQ(msgstr("12:", "old"), "4");
  // The header is an entry too, found by an empty msgid and no context.
  EXPECT_EQ(msgstr(std::nullopt, ""), "Language: fr\n");
  EXPECT_EQ(msgstr("13:", "a"), "(none)");

  // The entries come in file order, each with the line its msgctxt stands on: 7 and 15 in the text
  // above.
  std::string found;
  for (const PoEntry* entry : EntriesWithContext(file, "12:")) found += Describe(*entry) + "\n";
  EXPECT_EQ(found, R"(@7 msgctxt"12:" msgid"a" msgstr"2"
@15 obsolete msgctxt"12:" msgid"old" msgstr"4"
)");
  // Contexts are compared whole, so "12" does not find "12:".
  EXPECT_TRUE(EntriesWithContext(file, "12").empty());
}

}  // namespace
}  // namespace mivota::po
