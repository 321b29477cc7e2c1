// The reader of PO text: each thing it reads once, and each thing it refuses once, with the line
// and column it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/po/po_test_util.h"
#include "tools/po/po_file.h"

namespace mivota::po {
namespace {

// Checks the PO reader against two tables: texts with the Describe() output of the file they read
// to, and refused texts with their message, line and column. ReadPo takes a whole text and fills a
// PoFile or returns a PoError. PoReader takes the same texts through Feed and Finish, and
// ReadInPieces turns its outcome, file or fault, into one string, so that a text in pieces can be
// compared with the text whole. A row added to either table is therefore run both ways. Further
// tests cover keyword places, texts cut short and the limit on a line's length.
struct ReadCase {
  const char* name;
  std::string text;
  std::string expected;  // Describe() of the file read
};

// Expected texts end in a line feed after the last entry, which is why the raw strings close on a
// line of their own. The two numeric escapes end differently: octal stops after three digits, so
// \0011 is the byte 1 and then the character 1, while hex takes every digit that follows, so
// \x0042 is the single byte 0x42, a B.
const ReadCase kReadCases[] = {
    {"empty text", "", ""},
    {"an entry", "msgid \"a\"\nmsgstr \"b\"\n", R"(@1 msgid"a" msgstr"b"
)"},
    {"the header and an entry",
     R"(msgid ""
msgstr "Language: fr\n"

msgid "a"
msgstr "b"
)",
     R"(header @1 msgid"" msgstr"Language: fr\n"
@4 msgid"a" msgstr"b"
)"},
    {"the header after an entry", "msgid \"a\"\nmsgstr \"b\"\nmsgid \"\"\nmsgstr \"X: y\\n\"\n",
     R"(header @3 msgid"" msgstr"X: y\n"
@1 msgid"a" msgstr"b"
)"},
    {"continuation strings", "msgid \"\"\n\"one \"\n  \"two\"\nmsgstr \"x\"\n\"y\"\n",
     R"(@1 msgid"one two" msgstr"xy"
)"},
    {"several strings on a line", "msgid \"a\" \"b\"\t\"c\"\nmsgstr \"\"\n",
     R"(@1 msgid"abc" msgstr""
)"},
    {"keywords and strings on any line", "msgid\n\"a\" msgstr\n\n\"b\"\n",
     R"(@1 msgid"a" msgstr"b"
)"},
    {"no space after a keyword, space before it", "  msgid\"a\"\n\tmsgstr\"b\"  \n",
     R"(@1 msgid"a" msgstr"b"
)"},
    {"the escapes of one letter", R"(msgid "\n\t\r\a\b\f\v\\\"\?\'"
msgstr ""
)",
     R"(@1 msgid"\n\x09\x0D\x07\x08\x0C\x0B\\\"?'" msgstr""
)"},
    {"octal escapes of one to three digits", R"(msgid "\101\60\0011\7"
msgstr ""
)",
     R"(@1 msgid"A0\x011\x07" msgstr""
)"},
    {"hex escapes take every hex digit", R"(msgid "\x41\x4a\x0042\xC3\xA9"
msgstr ""
)",
     R"(@1 msgid"AJBé" msgstr""
)"},
    {"raw bytes pass", "msgid \"é\tx\x01y\x7F\"\nmsgstr \"\"\n",
     R"(@1 msgid"é\x09x\x01y\x7F" msgstr""
)"},
    {"msgctxt, empty or not, tells entries apart",
     "msgctxt \"\"\nmsgid \"a\"\nmsgstr \"1\"\n\nmsgctxt \"k\"\nmsgid \"a\"\nmsgstr "
     "\"2\"\n\nmsgid \"a\"\nmsgstr \"3\"\n",
     R"(@1 msgctxt"" msgid"a" msgstr"1"
@5 msgctxt"k" msgid"a" msgstr"2"
@9 msgid"a" msgstr"3"
)"},
    {"translator comments lose one space after the mark",
     "#\n# one\n#  two\n#three\n#\ttab\n#!bang\nmsgid \"a\"\nmsgstr \"\"\n",
     R"(@1 #"" #"one" #" two" #"three" #"\x09tab" #"!bang" msgid"a" msgstr""
)"},
    {"a CR within a comment stays, those at its end go",
     "# a\rb\r\r\n#. c\r\nmsgid \"a\"\nmsgstr \"\"\n",
     R"(@1 #"a\x0Db" #."c" msgid"a" msgstr""
)"},
    {"extracted comments", "#.\n#. one\n#.two\n#.  three\nmsgid \"a\"\nmsgstr \"\"\n",
     R"(@1 #."" #."one" #."two" #." three" msgid"a" msgstr""
)"},
    {"references end at white space",
     "#: a.c:1  b.c:2\n#:\tc.c:3\t\n#:\nmsgid \"a\"\nmsgstr \"\"\n",
     R"(@1 #:"a.c:1" #:"b.c:2" #:"c.c:3" msgid"a" msgstr""
)"},
    {"flags end at commas",
     "#, fuzzy, c-format\n#,no-wrap ,, range: 1..5 ,\nmsgid \"a\"\nmsgstr \"\"\n",
     R"(@1 #,"fuzzy" #,"c-format" #,"no-wrap" #,"range: 1..5" msgid"a" msgstr""
)"},
    {"comments of every kind in any order",
     "#: r.c:1\n#. e\n# t\n#, fuzzy\n#. e2\nmsgid \"a\"\nmsgstr \"\"\n",
     R"(@1 #"t" #."e" #."e2" #:"r.c:1" #,"fuzzy" msgid"a" msgstr""
)"},
    {"previous fields",
     R"(#, fuzzy
#| msgctxt "old"
#| msgid ""
#| "one "
#| "two"
#| msgid_plural "twos"
msgctxt "new"
msgid "one"
msgid_plural "ones"
msgstr[0] ""
msgstr[1] ""
)",
     R"(@1 #,"fuzzy" |msgctxt"old" |msgid"one two" |msgid_plural"twos" msgctxt"new" msgid"one" msgid_plural"ones" msgstr[0]"" msgstr[1]""
)"},
    {"a previous msgid alone", "#| msgid \"old\"\nmsgid \"new\"\nmsgstr \"\"\n",
     R"(@1 |msgid"old" msgid"new" msgstr""
)"},
    {"plural forms with indices of leading zeros",
     "msgid \"one\"\nmsgid_plural \"many\"\nmsgstr[0] \"un\"\nmsgstr[001] \"\"\n\"beaucoup\"\n",
     R"(@1 msgid"one" msgid_plural"many" msgstr[0]"un" msgstr[1]"beaucoup"
)"},
    {"obsolete entries",
     R"(msgid "a"
msgstr "b"

# translator
#, fuzzy
#~| msgid "older"
#~ msgctxt "k"
#~ msgid ""
#~ "multi "
#~ "line"
#~msgstr "m"

#~ #, fuzzy
#~ #. extracted
#~ msgid "p"
#~ msgid_plural "ps"
#~ msgstr[0] "q"
#~
)",
     R"(@1 msgid"a" msgstr"b"
@4 obsolete #"translator" #,"fuzzy" |msgid"older" msgctxt"k" msgid"multi line" msgstr"m"
@13 obsolete #."extracted" #,"fuzzy" msgid"p" msgid_plural"ps" msgstr[0]"q"
)"},
    {"an obsolete msgid \"\" is no header", "#~ msgid \"\"\n#~ msgstr \"x\"\n",
     R"(@1 obsolete msgid"" msgstr"x"
)"},
    {"a plural msgid \"\" is no header", "msgid \"\"\nmsgid_plural \"\"\nmsgstr[0] \"x\"\n",
     R"(@1 msgid"" msgid_plural"" msgstr[0]"x"
)"},
    {"blank lines anywhere", "\n\n# c\n\nmsgid \"a\"\n\n   \nmsgstr \"b\"\n\n\n",
     R"(@3 #"c" msgid"a" msgstr"b"
)"},
    {"CR LF line ends",
     "# c\r\n#, fuzzy\r\nmsgid \"a\"\r\nmsgstr \"b\"\r\n\r\nmsgid \"c\"\r\nmsgstr \"\"\r\n",
     R"(@1 #"c" #,"fuzzy" msgid"a" msgstr"b"
@6 msgid"c" msgstr""
)"},
    {"a byte order mark", "\xEF\xBB\xBFmsgid \"a\"\nmsgstr \"b\"\n", R"(@1 msgid"a" msgstr"b"
)"},
    {"no LF at the end", "msgid \"a\"\nmsgstr \"b\"", R"(@1 msgid"a" msgstr"b"
)"},
    {"comments after the last entry belong to none", "msgid \"a\"\nmsgstr \"b\"\n# end\n#, fuzzy\n",
     R"(@1 msgid"a" msgstr"b"
)"},
    {"a backslash at the end of a line joins the next line",
     "msgid \"ab\\\ncd\"\nmsgstr \"\"\n# tc\\\r\n# next\nmsgid \"x\"\nmsgstr \"\"\n",
     R"(@1 msgid"abcd" msgstr""
@4 #"tc# next" msgid"x" msgstr""
)"},
    {"a comment after a msgstr on its line begins the next entry",
     "msgid \"a\"\nmsgstr \"b\" # next\nmsgid \"c\"\nmsgstr \"\"\n",
     R"(@1 msgid"a" msgstr"b"
@2 #"next" msgid"c" msgstr""
)"},
};

TEST(ReadPo, ReadsEachFeature) {
  for (const ReadCase& c : kReadCases) {
    PoFile file;
    const std::optional<PoError> error = ReadPo(c.text, file);
    // The message dereferences the error, which is sound because it is only evaluated when the
    // assertion fails, and then there is one. A failure here also ends the test, so the cases
    // after it do not run.
    ASSERT_FALSE(error.has_value())
        << c.name << ": line " << error->line << ":" << error->column << ": " << error->message;
    EXPECT_EQ(Describe(file), c.expected) << c.name;
  }
}

struct ErrorCase {
  const char* name;
  // A std::string and not a pointer, since one case holds a NUL byte and has to give its length:
  // 10 bytes for the msgid line and 12 for the msgstr line make the 22 passed there.
  std::string text;
  // Both count from 1. Column 0 marks a fault of the entry as a whole, as with two entries of the
  // same msgctxt and msgid; the line is then the entry's first, its comment if it has one.
  std::size_t line, column;
  // Compared for equality, so a change of wording in the reader has to be made here too.
  const char* message;
};

// The place is where the cause stands, not where the reader notices it: a msgid still without
// msgstr at the end of the text is reported at that msgid. For an escape it is the backslash, so
// in msgid "\400" it is column 8, after five letters, a space and the quote; octal 400 is 256, one
// more than a byte holds.
const ErrorCase kErrorCases[] = {
    {"unterminated string", "msgid \"abc\nmsgstr \"\"\n", 1, 7, "unterminated string"},
    // The CRs belong to the line end: a comment written again would end in the backslash, which
    // joins the next line there.
    {"a backslash before the CRs of a comment's line end", "# a\\\r\r\nmsgid \"x\"\nmsgstr \"\"\n",
     1, 4, "a backslash that ends a comment"},
    {"a backslash that ends a comment at the end of the text", "msgid \"x\"\nmsgstr \"\"\n#. a\\",
     3, 5, "a backslash that ends a comment"},
    {"a backslash at the end of the text", "msgid \"a\"\nmsgstr \"abc\\", 2, 12,
     "unterminated string"},
    {"unknown keyword", "msgid \"a\"\nmsgstring \"b\"\n", 2, 1, "unknown keyword \"msgstring\""},
    {"an index on another keyword than msgstr", "msgid[0] \"a\"\n", 1, 1,
     "unknown keyword \"msgid[0]\""},
    {"a msgstr among the previous fields", "#| msgstr \"a\"\n", 1, 4,
     "unknown keyword \"#| msgstr\""},
    {"an index without digits", "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[x] \"\"\n", 3, 1,
     "bad index after \"msgstr\""},
    {"an index without its bracket", "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[0 \"\"\n", 3, 1,
     "bad index after \"msgstr\""},
    {"unknown escape", "msgid \"a\\qb\"\n", 1, 9, "unknown escape \\q"},
    {"\\x without digits", "msgid \"\\xg\"\n", 1, 8, "\\x without a hex digit"},
    {"an octal escape beyond a byte", "msgid \"\\400\"\n", 1, 8, "escape \\400 is beyond a byte"},
    {"a hex escape beyond a byte", "msgid \"\\x41B\"\n", 1, 8, "escape \\x41B is beyond a byte"},
    {"an escape of a NUL byte", "msgid \"a\\000\"\n", 1, 9, "escape \\000 of a NUL byte"},
    {"a NUL byte", std::string("msgid \"a\"\nmsgstr \"b\0\"\n", 22), 2, 10, "a NUL byte"},
    {"a byte 0x04 in a string", "msgid \"a\"\nmsgstr \"b\x04\"\n", 2, 10,
     "a byte 0x04 in a string (gettext's tools keep it to join msgctxt and msgid)"},
    {"an escape of a byte 0x04", "msgctxt \"\\x04\"\n", 1, 10,
     "a byte 0x04 in a string (gettext's tools keep it to join msgctxt and msgid)"},
    {"a stray character", "msgid \"a\" 12\n", 1, 11, "unexpected 1"},
    {"a string before any keyword", "\"a\"\nmsgid \"a\"\nmsgstr \"\"\n", 1, 1,
     "a string without a keyword"},
    {"a string after a comment", "msgid \"a\"\nmsgstr \"\"\n# c\n\"b\"\n", 4, 1,
     "a string without a keyword"},
    {"a keyword without its string", "msgid\nmsgstr \"a\"\n", 1, 1, "msgid without a string"},
    {"a msgstr without its string at the end", "msgid \"a\"\nmsgstr\n", 2, 1,
     "msgstr without a string"},
    {"msgid without msgstr at the end", "\nmsgid \"a\"\n\n", 2, 1, "msgid without msgstr"},
    {"msgid without msgstr before the next msgid", "msgid \"a\"\nmsgid \"b\"\nmsgstr \"\"\n", 1, 1,
     "msgid without msgstr"},
    {"a comment between msgid and msgstr", "msgid \"a\"\n# c\nmsgstr \"\"\n", 1, 1,
     "msgid without msgstr"},
    {"msgctxt after msgid", "msgid \"a\"\nmsgctxt \"c\"\nmsgstr \"\"\n", 1, 1,
     "msgid without msgstr"},
    {"msgctxt without msgid", "msgctxt \"c\"\nmsgstr \"\"\n", 2, 1, "msgstr without msgid"},
    {"msgctxt without msgid at the end", "msgctxt \"c\"\n", 1, 1, "msgctxt without msgid"},
    {"a previous msgctxt without previous msgid", "#| msgctxt \"c\"\nmsgid \"a\"\nmsgstr \"\"\n", 1,
     4, "#| msgctxt without #| msgid"},
    {"a previous msgid_plural without previous msgid",
     "#| msgid_plural \"c\"\nmsgid \"a\"\nmsgstr \"\"\n", 1, 4, "#| msgid_plural without #| msgid"},
    {"msgstr without msgid", "# c\nmsgstr \"a\"\n", 2, 1, "msgstr without msgid"},
    {"a second msgstr", "msgid \"a\"\nmsgstr \"b\"\nmsgstr \"c\"\n", 3, 1, "msgstr after msgstr"},
    {"msgstr in a plural entry", "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr \"c\"\n", 3, 1,
     "msgstr in a plural entry"},
    {"msgstr[0] without msgid_plural", "msgid \"a\"\nmsgstr[0] \"b\"\n", 2, 1,
     "msgstr[0] without msgid_plural"},
    {"msgid_plural without msgstr[0]", "msgid \"a\"\nmsgid_plural \"b\"\n", 2, 1,
     "msgid_plural without msgstr[0]"},
    {"a plural form out of order",
     "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[0] \"\"\nmsgstr[2] \"\"\n", 4, 1,
     "msgstr[2] where msgstr[1] is due"},
    {"a first plural form other than 0", "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[1] \"\"\n", 3, 1,
     "msgstr[1] where msgstr[0] is due"},
    {"a line without #~ in an obsolete entry", "#~ msgid \"a\"\nmsgstr \"b\"\n", 2, 1,
     "a line without #~ in an obsolete entry"},
    {"a line with #~ in an entry that is not", "msgid \"a\"\n#~ msgstr \"b\"\n", 2, 4,
     "a line with #~ in an entry that is not obsolete"},
    {"a continuation string with #~", "msgid \"a\"\n#~ \"b\"\nmsgstr \"\"\n", 2, 4,
     "a string that continues msgid with #~"},
    {"a continuation string without #|", "#| msgid \"a\"\n\"b\"\nmsgid \"\"\n", 2, 1,
     "a string that continues #| msgid without #|"},
    {"#| within a line", "msgid \"a\" #| msgid \"b\"\n", 1, 11, "#| within a line"},
    {"two entries with the same msgctxt and msgid",
     "msgctxt \"k\"\nmsgid \"a\"\nmsgstr \"\"\n\n# c\nmsgctxt \"k\"\nmsgid \"a\"\nmsgstr \"\"\n", 5,
     0, "the same msgctxt and msgid as the entry of line 1"},
    {"an obsolete entry like one that is not",
     "msgid \"a\"\nmsgstr \"\"\n#~ msgid \"a\"\n#~ msgstr \"\"\n", 3, 0,
     "the same msgctxt and msgid as the entry of line 1"},
    {"a second header", "msgid \"\"\nmsgstr \"\"\nmsgid \"\"\nmsgstr \"\"\n", 3, 0,
     "the same msgctxt and msgid as the entry of line 1"},
};

// Where the keywords of each entry stand, for the messages about their values: after "#~ ",
// and for a plural entry msgstr[0].
TEST(ReadPo, KeepsWhereMsgctxtMsgidAndMsgstrStand) {
  // The three entries differ in what could shift a place: a comment before the first keyword and a
  // msgid continued on the next line, two keywords on one line, and a "#~" followed by one space
  // or by three.
  const std::string text =
      "# a comment\n"
      "msgctxt \"c\"\n"
      "msgid \"\"\n"
      "  \"a\"\n"
      "msgstr \"b\"\n"
      "\n"
      "msgid \"one\" msgid_plural \"many\"\n"
      "msgstr[0] \"x\" msgstr[1] \"y\"\n"
      "\n"
      "#~ msgctxt \"d\"\n"
      "#~   msgid \"e\"\n"
      "#~ msgstr \"f\"\n";
  PoFile file;
  ASSERT_FALSE(ReadPo(text, file));
  // The lines below index three entries, so a wrong count has to end the test here.
  ASSERT_EQ(file.entries.size(), 3u);
  // Gives the places of msgctxt, msgid and msgstr in that order, each as line:column and a space,
  // so that one comparison covers all three.
  const auto places = [](const PoEntry& entry) {
    std::string out;
    for (const PoPlace& place : {entry.msgctxt_at, entry.msgid_at, entry.msgstr_at}) {
      out += std::to_string(place.line) + ":" + std::to_string(place.column) + " ";
    }
    return out;
  };
  EXPECT_EQ(places(file.entries[0]), "2:1 3:1 5:1 ");
  // 0:0 stands for a keyword the entry does not have, here msgctxt. 8:1 is msgstr[0]; the
  // msgstr[1] later on that line leaves no trace.
  EXPECT_EQ(places(file.entries[1]), "0:0 7:1 8:1 ");
  // Columns count from the start of the line with the mark included: "#~" and one space put the
  // keyword at column 4, three spaces put it at column 6.
  EXPECT_EQ(places(file.entries[2]), "10:4 11:6 12:4 ");
  // Built in memory, an entry has none; they are no part of what it says.
  PoEntry built = file.entries[0];
  built.msgctxt_at = built.msgid_at = built.msgstr_at = {};
  // Equality has to pass over the places, or a file read from text could not equal the same file
  // built in memory.
  EXPECT_EQ(built, file.entries[0]);
}

TEST(ReadPo, RefusesEachFaultWithItsPlace) {
  for (const ErrorCase& c : kErrorCases) {
    PoFile file;
    // Without this entry the comparison with an empty PoFile at the end of the loop could not tell
    // a reader that clears the file from one that leaves it untouched.
    file.entries.emplace_back();  // left empty on failure
    const std::optional<PoError> error = ReadPo(c.text, file);
    // The checks below dereference the error, so a text that was read after all must stop the
    // test; the message shows what was made of it.
    ASSERT_TRUE(error.has_value()) << c.name << ": read\n" << Describe(file);
    EXPECT_EQ(error->message, c.message) << c.name;
    EXPECT_EQ(error->line, c.line) << c.name << ": " << error->message;
    EXPECT_EQ(error->column, c.column) << c.name << ": " << error->message;
    // Entries completed before the fault must be gone as well: in the cases of a repeated msgid
    // the first entry is whole by the time the second is refused.
    EXPECT_EQ(file, PoFile{}) << c.name;
  }
}

// A text cut anywhere reads or is refused, never more: the refusal names a line of the text.
TEST(ReadPo, EveryCutOfAFileReadsOrIsRefusedOnOneOfItsLines) {
  // Holds a CR LF, both kinds of numeric escape, previous fields, plural forms and an obsolete
  // entry, so that cuts fall inside each of them, such as between the CR and the LF or after the
  // \x.
  const std::string text =
      "# c\r\nmsgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n#. e\n#: "
      "a.c:1\n#, fuzzy\n#| msgctxt \"o\"\n#| msgid \"p\\x41\"\nmsgctxt \"k\"\nmsgid \"a\\101\"\n"
      "msgid_plural \"b\"\nmsgstr[0] \"\"\n\"c\"\nmsgstr[1] \"d\"\n\n#~| msgid \"q\"\n#~ msgid "
      "\"r\"\n#~ msgstr \"s\"\n";
  // Runs from the empty text to the whole one, hence <= and not <.
  for (std::size_t size = 0; size <= text.size(); ++size) {
    const std::string_view cut = std::string_view(text).substr(0, size);
    PoFile file;
    if (const std::optional<PoError> error = ReadPo(cut, file)) {
      // One more than the line feeds, because a cut that ends in a line feed has an empty line
      // after it, and a fault found at the end of the text may be placed there.
      const std::size_t lines = std::count(cut.begin(), cut.end(), '\n') + 1;
      EXPECT_GE(error->line, 1u) << size;
      EXPECT_LE(error->line, lines) << size << ": " << error->message;
    }
  }
}

// What the reader given `text` in pieces makes of it: the file read, or the fault and its place.
// Pieces are of 1 to `longest` bytes, at random cuts; `longest` 0 gives the text whole.
std::string ReadInPieces(std::string_view text, std::size_t longest, std::mt19937& random,
                         std::size_t longest_line = SIZE_MAX) {
  PoFile file;
  // The reader hands over an entry at a time and keeps no file itself; AddEntry collects them. The
  // callback holds a reference to the file, which is declared first and so outlives the reader.
  PoReader reader([&file](PoEntry&& entry) { AddEntry(file, std::move(entry)); }, longest_line);
  bool read = true;
  // Stops at the first Feed that returns false, as the fault is settled then. An empty text is
  // never fed and goes straight to Finish.
  while (!text.empty() && read) {
    // The drawn size may be more than what is left, so it is capped in both uses below: with 2
    // bytes left and 5 drawn, 2 are fed and 2 removed. The cap matters most for remove_prefix,
    // which must not be asked for more than the view holds.
    const std::size_t size =
        longest == 0 ? text.size() : std::uniform_int_distribution<std::size_t>(1, longest)(random);
    read = reader.Feed(text.substr(0, std::min(size, text.size())));
    text.remove_prefix(std::min(size, text.size()));
  }
  // Finish is called only when no Feed has failed. It is needed for the faults that only the end
  // of the text reveals, such as a msgid without its msgstr.
  if (read && reader.Finish()) return Describe(file);
  // Relies on the reader having its error set once Feed or Finish has returned false.
  const PoError& error = *reader.error();
  return std::to_string(error.line) + ":" + std::to_string(error.column) + ": " + error.message;
}

// The reader takes a text in pieces cut anywhere, as it comes from a stream, and makes of it what
// it makes of the text whole: each case read and refused above, and random files, in pieces of
// one byte, of a few and of many.
TEST(PoReader, ReadsATextInPiecesAsItReadsItWhole) {
  std::vector<std::string> texts;
  for (const ReadCase& c : kReadCases) texts.push_back(c.text);
  for (const ErrorCase& c : kErrorCases) texts.push_back(c.text);
  // The seed also picks the variants: seed % 7 cuts the text to between none and six sevenths of
  // its length, so never to the whole, and each third seed, from 0 on, puts a backslash before the
  // line ends.
  for (unsigned seed = 0; seed < 40; ++seed) {
    RandomPo random(seed, AnyAlphabet(), Layout::kAny);
    std::string text;
    // WritePo returns a fault or nothing, so false means the text was written.
    ASSERT_FALSE(WritePo(random.File(), text));
    texts.push_back(text);
    // And cut short, or with a byte order mark, CR LF line ends and lines a backslash joins.
    texts.push_back(text.substr(0, text.size() * (seed % 7) / 7));
    // The byte order mark is three bytes long, so pieces of one byte split it, as they split each
    // CR from its LF.
    std::string crlf = "\xEF\xBB\xBF";
    for (const char c : text)
      crlf += c == '\n' ? std::string(seed % 3 == 0 ? "\\\r\n" : "\r\n") : std::string(1, c);
    texts.push_back(crlf);
  }
  // A fixed seed, so that a failure comes back with the same cuts when the test is run again.
  std::mt19937 random(7);
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 200));
    // The reader is compared with itself here, so a text may just as well be refused, as many of
    // the cut ones may be; what counts is that the outcome and its place stay the same.
    const std::string whole = ReadInPieces(text, 0, random);
    // A longest of 1 makes each piece exactly one byte, which puts a cut at every position of the
    // text. The larger sizes mix cuts inside a token with pieces that span several.
    for (const std::size_t longest : {1, 3, 64}) {
      EXPECT_EQ(ReadInPieces(text, longest, random), whole) << longest;
    }
  }
}

// A line longer than the reader's longest is refused as soon as it is that long, also one that
// never ends, at the first byte beyond; one of that length is read.
TEST(PoReader, RefusesALineLongerThanItsLongest) {
  std::mt19937 random(7);
  const std::string head = "msgid \"\"\nmsgstr \"\"\n\n";
  const std::string line = "msgid \"" + std::string(40, 'a') + "\"";  // 48 bytes
  const std::string fits = head + line + "\nmsgstr \"\"\n";
  // The limit equals the 48 bytes of the line, so its line feed does not count towards it. The
  // right side has no limit in effect, as longest_line defaults to SIZE_MAX.
  EXPECT_EQ(ReadInPieces(fits, 5, random, 48), ReadInPieces(fits, 0, random));
  // One byte less and the line is refused at column 48, the first byte beyond the 47 allowed.
  EXPECT_EQ(ReadInPieces(fits, 5, random, 47), "4:48: a line longer than 47 bytes");
  // The text has neither a closing quote nor a line feed, so the refusal has to come from the
  // length and before the end is reached. It is 7 bytes over the limit of 1048576, and column
  // 1048577 is the first of them.
  EXPECT_EQ(ReadInPieces(head + "msgid \"" + std::string(1 << 20, 'a'), 64, random, 1 << 20),
            "4:1048577: a line longer than 1 MiB");
  // Lines that a backslash joins count as one.
  EXPECT_EQ(ReadInPieces(head + "msgid \"aaaa\\\naaaa\\\naaaa\"\nmsgstr \"\"\n", 3, random, 14),
            "4:15: a line longer than 14 bytes");
}

}  // namespace
}  // namespace mivota::po
