// The writer of PO text: the exact text of each layout rule, and each model it refuses. The
// texts of the wrapping cases are those gettext's msgcat writes for the same strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/po/po_test_util.h"
#include "tests/support/run.h"
#include "tools/po/po_file.h"

namespace mivota::po {
namespace {

// Runs WritePo over two tables of models, one it must write byte for byte and one it must refuse
// with a given message. Each accepted model makes a round trip: the writer's output is compared
// with the expected text, then that text is parsed and must give back an equal model, so a layout
// rule can't lose or alter data. A separate sweep checks only the line width, over generated texts
// of several word lengths. The small builders above the tables keep long strings and plain entries
// short, and a refusal becomes ordinary text so that one comparison covers both outcomes.
std::string Repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Folds both outcomes of WritePo into one string, so a model refused by mistake shows its reason
// in the failed comparison instead of an empty text.
std::string Written(const PoFile& file) {
  // The start value differs from an empty result: the case of the empty model expects "", which
  // passes only if WritePo sets the text itself.
  std::string text = "(nothing)";
  if (const std::optional<std::string> fault = WritePo(file, text)) return "refused: " + *fault;
  return text;
}

// Fields not given here keep their defaults, so the entry has no comments, flags, context or
// plural. An empty msgstr stands for an untranslated entry.
PoEntry Entry(std::string msgid, std::string msgstr = "") {
  return PoEntry{.msgid = std::move(msgid), .msgstr = std::move(msgstr)};
}

// One model and its text, used in both directions. The model must therefore be one that the reader
// gives back exactly, not merely one that the writer accepts.
struct WriteCase {
  const char* name;
  PoFile file;
  std::string expected;
};

// The expected texts hold the full output, down to the last LF. An empty msgctxt is a value of its
// own and gets a line, while an absent one gets none. In the escapes case the literals are split
// after \x01 and \x7F because a C++ hex escape takes all hex digits that follow: "\x012" would be
// one byte, not the byte 1 and the digit 2. The output needs no such split, since an octal escape
// has three digits at most: \0012 is the byte 1, then "2".
std::vector<WriteCase> WriteCases() {
  // Lengths in the wrapping cases sit right at the limit, and the marks, keyword and both quotes
  // count. With msgid, 7 columns up to the opening quote, 65 + 1 + 5 of text and the closing quote
  // make 79; one more letter moves the text to a new line. msgstr is one column longer, so it fits
  // 64 letters. After "#~ ", 62 letters fit for msgid (10 + 68 + 1 = 79) but not for msgstr (80).
  // For references, 3 + 37 + 1 + 38 = 79 fits, while 3 + 38 + 1 + 39 = 81 doesn't.
  return {
      {"nothing", {}, ""},
      {"an entry", {.entries = {Entry("a", "b")}}, "msgid \"a\"\nmsgstr \"b\"\n"},
      {"the header first, a blank line between entries",
       {.header = PoEntry{.translator_comments = {"Title"},
                          .flags = {"fuzzy"},
                          .msgstr = "Language: fr\nContent-Type: text/plain; charset=UTF-8\n"},
        .entries = {Entry("a", "b"), Entry("c")}},
       R"(# Title
#, fuzzy
msgid ""
msgstr ""
"Language: fr\n"
"Content-Type: text/plain; charset=UTF-8\n"

msgid "a"
msgstr "b"

msgid "c"
msgstr ""
)"},
      {"comments, flags, previous fields and plural forms in their order",
       {.entries = {PoEntry{.translator_comments = {"", "one", " two"},
                            .extracted_comments = {"e", ""},
                            .references = {"a.c:1", "b.c:2"},
                            .flags = {"fuzzy", "c-format"},
                            .previous_msgctxt = "o",
                            .previous_msgid = "p",
                            .previous_msgid_plural = "ps",
                            .msgctxt = "",
                            .msgid = "x",
                            .msgid_plural = "xs",
                            .msgstr_plural = {"", "y"}}}},
       R"(#
# one
#  two
#. e
#.
#: a.c:1 b.c:2
#, fuzzy, c-format
#| msgctxt "o"
#| msgid "p"
#| msgid_plural "ps"
msgctxt ""
msgid "x"
msgid_plural "xs"
msgstr[0] ""
msgstr[1] "y"
)"},
      {"an obsolete entry: its comments as they are, its fields after #~",
       {.entries = {PoEntry{.translator_comments = {"t"},
                            .flags = {"fuzzy"},
                            .previous_msgid = "old",
                            .msgctxt = "k",
                            .msgid = "a",
                            .msgstr = "b",
                            .obsolete = true}}},
       R"(# t
#, fuzzy
#~| msgid "old"
#~ msgctxt "k"
#~ msgid "a"
#~ msgstr "b"
)"},
      {"escapes: of one letter, octal of three digits for the other control bytes",
       {.entries = {Entry("q\"b\\t\tr\rbell\a\b\f\v\x01"
                          "2\x1F\x7F"
                          "9\xC3\xA9")}},
       R"(msgid "q\"b\\t\tr\rbell\a\b\f\v\0012\037\1779é"
msgstr ""
)"},
      {"a line for each LF, and a LF at the end alone keeps one line",
       {.entries = {Entry("one\ntwo\n", "one\n"), Entry("\n", "\n\n")}},
       R"(msgid ""
"one\n"
"two\n"
msgstr "one\n"

msgid "\n"
msgstr ""
"\n"
"\n"
)"},
      {"references as many to a line as fit in 79 columns",
       {.entries = {PoEntry{
            .references = {Repeat("a", 37), Repeat("b", 38), Repeat("c", 38), Repeat("d", 39), "e"},
            .msgid = "r"}}},
       "#: " + Repeat("a", 37) + " " + Repeat("b", 38) + "\n#: " + Repeat("c", 38) +
           "\n#: " + Repeat("d", 39) + " e\nmsgid \"r\"\nmsgstr \"\"\n"},
      {"a space after a backslash that ends a line of references or flags",
       {.entries = {PoEntry{.references = {"a\\", "b\\"}, .flags = {"x\\"}, .msgid = "r"}}},
       "#: a\\ b\\ \n#, x\\ \nmsgid \"r\"\nmsgstr \"\"\n"},
      {"a string that fills its line to 79 columns, and one that needs a line more",
       {.entries = {Entry(Repeat("a", 65) + " bbbbb"), Entry(Repeat("a", 66) + " bbbbb"),
                    Entry("s3", Repeat("c", 64) + " ddddd"),
                    Entry("s4", Repeat("c", 65) + " ddddd")}},
       R"(msgid "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbb"
msgstr ""

msgid ""
"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbb"
msgstr ""

msgid "s3"
msgstr "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc ddddd"

msgid "s4"
msgstr ""
"ccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc ddddd"
)"},
      {"lines break after runs of spaces",
       {.entries = {Entry(Repeat("word ", 20))}},
       R"(msgid ""
"word word word word word word word word word word word word word word word "
"word word word word word "
msgstr ""
)"},
      {"a text that cannot break stays on its line",
       {.entries = {Entry(Repeat("x", 100)), Entry("   " + Repeat("v", 80)),
                    Entry(Repeat("e", 70) + " !")}},
       R"(msgid "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
msgstr ""

msgid "   vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"
msgstr ""

msgid "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee !"
msgstr ""
)"},
      {"a piece too long for any line has one to itself",
       {.entries = {Entry(Repeat("y", 100) + " z")}},
       R"(msgid ""
"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy "
"z"
msgstr ""
)"},
      {"no break after an opening bracket and its spaces",
       {.entries = {Entry(Repeat("g", 70) + " ( " + Repeat("h", 10))}},
       R"(msgid ""
"gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg "
"( hhhhhhhhhh"
msgstr ""
)"},
      {"a UTF-8 character takes one column",
       {.entries = {Entry(Repeat("\xC3\xA9", 71)), Entry(Repeat("\xC3\xA9", 72) + " i")}},
       R"(msgid "ééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééé"
msgstr ""

msgid ""
"éééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééé i"
msgstr ""
)"},
      {"each line of a text wrapped apart",
       {.entries = {Entry("one two\nthree " + Repeat("j", 75) + " four\n")}},
       R"(msgid ""
"one two\n"
"three "
"jjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjj "
"four\n"
msgstr ""
)"},
      {"the marks #| and #~ take their columns",
       {.entries = {PoEntry{.flags = {"fuzzy"},
                            .previous_msgid = Repeat("k", 60) + " " + Repeat("l", 10),
                            .msgid = "p"},
                    PoEntry{.msgid = Repeat("m", 62) + " nnnnn",
                            .msgstr = Repeat("o", 62) + " ppppp",
                            .obsolete = true}}},
       R"(#, fuzzy
#| msgid ""
#| "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk llllllllll"
msgid "p"
msgstr ""

#~ msgid "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm nnnnn"
#~ msgstr ""
#~ "oooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooo ppppp"
)"},
      {"no-wrap: lines break at LF only",
       {.entries = {PoEntry{.flags = {"no-wrap"}, .msgid = Repeat("word ", 20), .msgstr = "w\nx"}}},
       R"(#, no-wrap
msgid "word word word word word word word word word word word word word word word word word word word word "
msgstr ""
"w\n"
"x"
)"},
  };
}

TEST(WritePo, WritesEachLayoutRule) {
  // The range-based for keeps the returned vector alive for the whole loop, so the reference to
  // each case stays valid.
  for (const WriteCase& c : WriteCases()) {
    // Adds the case's name to failures of the byte comparison, which isn't given it directly.
    SCOPED_TRACE(c.name);
    EXPECT_BYTES(Written(c.file), c.expected);
    // What it wrote reads back to the same file.
    PoFile again;
    // Parses the expected text rather than the writer's output, so a mismatch in writing doesn't
    // also upset the check of reading.
    const std::optional<PoError> error = ReadPo(c.expected, again);
    // The streamed part is evaluated only on failure, when error holds a value, so dereferencing
    // it there is valid. A failure also ends the test, leaving the later cases unrun.
    ASSERT_FALSE(error) << c.name << ": " << error->line << ": " << error->message;
    // Compares whole models, so wrapping must leave no trace: the 20 words split over two lines
    // have to come back as one string.
    EXPECT_EQ(again, c.file) << c.name;
  }
}

// No line of a wrapped string passes 79 columns when it has room to break.
TEST(WritePo, WrappedLinesStayWithin79Columns) {
  // The longest word still has room on a line of its own: behind the widest mark, "#~| ", it takes
  // 4 + 1 + 71 + 1 = 77 columns with its trailing space and quotes. A word of 73 letters would
  // take 80 and could not meet the limit.
  for (const std::size_t word : {1, 2, 5, 9, 30, 70}) {
    for (const char* marks : {"", "#~"}) {
      // Keeps the text near 300 bytes whatever the word length, enough for several lines: 150
      // copies for a word of 1 letter, 4 copies (284 bytes) for one of 70.
      const std::string text = Repeat(Repeat("w", word) + " ", 300 / (word + 1));
      // The LF in the middle of msgstr makes lines end both at a forced break and at a wrapped
      // one.
      PoEntry entry = Entry(text, text + "\n" + text);
      // The mark only selects the kind of entry and labels failures; the writer puts #~ in the
      // text because of this field.
      entry.obsolete = *marks != '\0';
      // Brings in the marks of previous fields as well: "#| " in a current entry, "#~| " in an
      // obsolete one.
      entry.previous_msgid = text;
      const std::string written = Written({.entries = {entry}});
      std::size_t begin = 0;
      // Takes the text as a run of lines that each end in LF, so begin reaches the size of the
      // text after the last one.
      while (begin < written.size()) {
        const std::size_t end = written.find('\n', begin);
        // The length leaves out the LF. It counts bytes, which equal columns here because the
        // generated text is plain ASCII.
        EXPECT_LE(end - begin, 79u)
            << word << " " << marks << ": " << written.substr(begin, end - begin);
        begin = end + 1;
      }
    }
  }
}

// A model and the whole message expected for it, including the part that names the header or the
// entry at fault.
struct RefusalCase {
  const char* name;
  PoFile file;
  const char* message;
};

std::vector<RefusalCase> RefusalCases() {
  // Puts the entry under test second, after a valid one, so the writer has to get past a good
  // entry to find the fault. The first entry also serves as the other half of the duplicate case;
  // the remaining cases use another msgid so as not to clash with it.
  const auto with = [](PoEntry entry) { return PoFile{.entries = {Entry("a"), std::move(entry)}}; };
  // Strings with a NUL byte are built with an explicit length, as the constructor from a plain
  // literal would stop at the NUL and leave nothing to refuse. The last case lists both of its
  // entries itself, because the duplicate must be the long msgid; its message shows the control
  // byte as an octal escape and cuts the rest short.
  return {
      {"a header with a msgid",
       {.header = Entry("x")},
       "the header has a msgctxt, a msgid, a msgid_plural or #~"},
      {"a header with a line break in a comment",
       {.header = PoEntry{.translator_comments = {"a\nb"}}},
       "the header: a comment with a LF or a NUL byte, or a CR or a backslash at its end"},
      {"a second header among the entries", with(Entry("")),
       "the entry msgid \"\": without msgctxt, it is the header"},
      {"two entries with the same msgctxt and msgid", with(Entry("a", "other")),
       "the entry msgid \"a\": a second entry with its msgctxt and msgid"},
      {"a comment with a CR", with(PoEntry{.extracted_comments = {"a\r"}, .msgid = "b"}),
       "the entry msgid \"b\": a comment with a LF or a NUL byte, or a CR or a backslash at its "
       "end"},
      {"a comment that ends with a backslash",
       with(PoEntry{.translator_comments = {"C:\\"}, .msgid = "b"}),
       "the entry msgid \"b\": a comment with a LF or a NUL byte, or a CR or a backslash at its "
       "end"},
      {"a reference with a space", with(PoEntry{.references = {"a b"}, .msgid = "b"}),
       "the entry msgid \"b\": a reference that is empty or holds white space or a NUL byte"},
      {"an empty reference", with(PoEntry{.references = {""}, .msgid = "b"}),
       "the entry msgid \"b\": a reference that is empty or holds white space or a NUL byte"},
      {"a flag with a comma", with(PoEntry{.flags = {"a,b"}, .msgid = "b"}),
       "the entry msgid \"b\": a flag that is empty, holds a comma, a LF or a NUL byte, or "
       "begins or ends with white space"},
      {"a flag that ends with a space", with(PoEntry{.flags = {"fuzzy "}, .msgid = "b"}),
       "the entry msgid \"b\": a flag that is empty, holds a comma, a LF or a NUL byte, or "
       "begins or ends with white space"},
      {"a NUL byte in a msgstr", with(Entry("b", std::string("c\0", 2))),
       "the entry msgid \"b\": a NUL or 0x04 byte in a string"},
      {"a byte 0x04 in a msgctxt", with(PoEntry{.msgctxt = "\x04", .msgid = "b"}),
       "the entry msgid \"b\": a NUL or 0x04 byte in a string"},
      {"a NUL byte in a previous msgid",
       with(PoEntry{.previous_msgid = std::string("\0", 1), .msgid = "b"}),
       "the entry msgid \"b\": a NUL or 0x04 byte in a string"},
      {"a msgid_plural without msgstr[0]", with(PoEntry{.msgid = "b", .msgid_plural = "bs"}),
       "the entry msgid \"b\": a msgid_plural without msgstr[0], or msgstr[N] without "
       "msgid_plural"},
      {"msgstr[0] without msgid_plural", with(PoEntry{.msgid = "b", .msgstr_plural = {"c"}}),
       "the entry msgid \"b\": a msgid_plural without msgstr[0], or msgstr[N] without "
       "msgid_plural"},
      {"a plural entry with a msgstr",
       with(PoEntry{.msgid = "b", .msgid_plural = "bs", .msgstr = "c", .msgstr_plural = {"d"}}),
       "the entry msgid \"b\": a plural entry with a msgstr"},
      {"a previous msgctxt without previous msgid",
       with(PoEntry{.previous_msgctxt = "o", .msgid = "b"}),
       "the entry msgid \"b\": a previous msgctxt or msgid_plural without a previous msgid"},
      {"a long msgid with a control byte, as the message shows it",
       {.entries = {Entry("\x01" + Repeat("z", 50)), Entry("\x01" + Repeat("z", 50))}},
       "the entry msgid \"\\001zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz...\": a second entry "
       "with its msgctxt and msgid"},
  };
}

// Calls WritePo directly instead of through the helper, because the output string has to be
// examined after a refusal.
TEST(WritePo, RefusesWhatNoPoTextCanHold) {
  for (const RefusalCase& c : RefusalCases()) {
    // A marker that no model here would produce: finding it unchanged shows that a refusal leaves
    // the caller's string alone, with no partial text in it.
    std::string text = "untouched";
    const std::optional<std::string> fault = WritePo(c.file, text);
    // Must be fatal, since the next check dereferences the fault. If the model was accepted, the
    // failure shows the text that was written for it.
    ASSERT_TRUE(fault.has_value()) << c.name << ": wrote\n" << text;
    EXPECT_EQ(*fault, c.message) << c.name;
    EXPECT_EQ(text, "untouched") << c.name;
  }
}

}  // namespace
}  // namespace mivota::po
