// Header keyword lines end to end: the header bytes of the language file the compiler writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/language_bytes.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

struct Case {
  const char* what;
  std::vector<std::string> lines;
  std::string output;  // the output name
  HeaderFields header;
};

// Compiles `c.lines` as LANG.TXT and compares the console and the language file's header.
void ExpectHeader(const Case& c) {
  SCOPED_TRACE(c.what);
  TempDir dir;
  WriteFile(dir / "LANG.TXT", SourceLines(c.lines));
  const RunResult run = RunMivotac(dir.path(), {"LANG.TXT"});
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out,
               Banner() + Marked("Reading file LANG.TXT") + Marked("Writing file " + c.output));
  std::vector<std::string> listing = {"LANG.TXT", c.output};
  std::sort(listing.begin(), listing.end());
  EXPECT_EQ(ListDir(dir.path()), listing);
  const auto file = ReadFile(dir / c.output);
  ASSERT_TRUE(file.has_value());
  EXPECT_BYTES(file->substr(0, 78), HeaderBytes(c.header));
}

constexpr auto kNoSettings = "\0\0\0\0\0\0\0\0"sv;
constexpr auto kNoEnter = "\0\0\0\0\0\0\0\0\0\0\0"sv;
constexpr auto kCountZero = "\0\0"sv;

TEST(KeywordLines, AreFoundInAnyCase) {
  const Case cases[] = {
      {"lower case",
       {"langid: \"eng\"", "progname: \"edit\"", "yesdef: \"Y\"", "nodef: \"N\"", "stopdef: \"S\"",
        "yesnorm: \"y\"", "nonorm: \"n\"", "stopnorm: \"s\"", "brackright: \"]\"",
        "brackleft: \"[\"", "enter: \"Return\""},
       "EDIT.ENG",
       {"\4EDIT\0\0\0\0"sv, "\3ENG"sv, "YNSyns]["sv, "\6Return\0\0\0\0"sv, kCountZero}},
      {"mixed case",
       {"LangId: \"deu\"", "ProgName: \"Edit\"", "YesDef: \"J\"", "NoDef: \"N\"", "StopDef: \"A\"",
        "YesNorm: \"j\"", "NoNorm: \"n\"", "StopNorm: \"a\"", "BrackRight: \">\"",
        "BrackLeft: \"<\"", "Enter: \"Eingabe\""},
       "EDIT.DEU",
       {"\4EDIT\0\0\0\0"sv, "\3DEU"sv, "JNAjna><"sv, "\7Eingabe\0\0\0"sv, kCountZero}},
      {"upper case, keywords among string lines and after them",
       {"1: \"Yes\"", "LANGID: \"fra\"", "2: \"No\"", "PROGNAME: \"EDIT\"", "NODEF: \"n\""},
       "EDIT.FRA",
       {"\4EDIT\0\0\0\0"sv, "\3FRA"sv, "\0n\0\0\0\0\0\0"sv, kNoEnter, "\x02\0"sv}},
  };
  for (const Case& c : cases) ExpectHeader(c);
}

TEST(KeywordLines, NameFieldsAreUpperCasedAndCut) {
  const Case cases[] = {
      {"longer values keep their first 8 and 3 bytes",
       {"PROGNAME: \"myprog.exe\"", "LANGID: \"english\""},
       "MYPROG.E.ENG",
       {"\10MYPROG.E"sv, "\3ENG"sv, kNoSettings, kNoEnter, kCountZero}},
      {"accented letters become their capitals",
       {"PROGNAME: \"b\x84r\x94\x81\x87\xA4\x91\"", "LANGID: \"\x86\x82x\""},
       "B\x8ER\x99\x9A\x80\xA5\x92.\x8F\x90X",
       {"\10B\x8ER\x99\x9A\x80\xA5\x92"sv, "\x03\x8F\x90X"sv, kNoSettings, kNoEnter, kCountZero}},
      {"\"%\", \"^\" and \"#\" are stored as they are",
       {"PROGNAME: \"%50^g#41\"", "LANGID: \"%s\""},
       "%50^G#41.%S",
       {"\10%50^G#41"sv, "\x02%S\0"sv, kNoSettings, kNoEnter, kCountZero}},
      {"an empty language identifier stores a length of 0",
       {"LANGID: \"x\"", "LANGID: \"\"", "PROGNAME: \"edit\""},
       "EDIT.",
       {"\4EDIT\0\0\0\0"sv, "\0X\0\0"sv, kNoSettings, kNoEnter, kCountZero}},
  };
  for (const Case& c : cases) ExpectHeader(c);
}

TEST(KeywordLines, EnterIsStoredUnchangedAndCutToTen) {
  const Case cases[] = {
      {"fifteen bytes in mixed case",
       {"ENTER: \"Press ENTER now\"", "PROGNAME: \"e\"", "LANGID: \"e\""},
       "E.E",
       {"\1E\0\0\0\0\0\0\0"sv, "\1E\0\0"sv, kNoSettings, "\12Press ENTE"sv, kCountZero}},
      {"escapes and placeholders stay as written",
       {"ENTER: \"^M#0D%x\"", "PROGNAME: \"e\"", "LANGID: \"e\""},
       "E.E",
       {"\1E\0\0\0\0\0\0\0"sv, "\1E\0\0"sv, kNoSettings, "\7^M#0D%x\0\0\0"sv, kCountZero}},
  };
  for (const Case& c : cases) ExpectHeader(c);
}

TEST(KeywordLines, OneByteSettingsTakeTheFirstByteAsItIs) {
  const Case cases[] = {
      {"first byte, no upper-casing, no escapes",
       {"YESDEF: \"jes\"", "NODEF: \"^G\"", "STOPDEF: \"#41\"", "YESNORM: \"%y\"",
        "NONORM: \"\x84\"", "STOPNORM: \" x\"", "BRACKRIGHT: \"]]\"", "BRACKLEFT: \"\"\"\"",
        "PROGNAME: \"p\"", "LANGID: \"l\""},
       "P.L",
       {"\1P\0\0\0\0\0\0\0"sv, "\1L\0\0"sv, "j^#%\x84 ]\""sv, kNoEnter, kCountZero}},
      {"an empty value stores a double quote",
       {"YESDEF: \"\"", "NODEF: \"\"", "STOPDEF: \"\"", "YESNORM: \"\"", "NONORM: \"\"",
        "STOPNORM: \"\"", "BRACKRIGHT \"\"", "BRACKLEFT: \"\"", "PROGNAME: \"p\"", "LANGID: \"l\""},
       "P.L",
       {"\1P\0\0\0\0\0\0\0"sv, "\1L\0\0"sv, "\"\"\"\"\"\"\"\""sv, kNoEnter, kCountZero}},
      {"a 0x00 byte is stored as it is",
       {"YESDEF: \"\0\""s, "NODEF: \"\0y\""s, "STOPDEF: \"s\"", "PROGNAME: \"p\"", "LANGID: \"l\""},
       "P.L",
       {"\1P\0\0\0\0\0\0\0"sv, "\1L\0\0"sv, "\0\0s\0\0\0\0\0"sv, kNoEnter, kCountZero}},
      {"the last line wins",
       {"YESDEF: \"a\"", "YESDEF: \"b\"", "BRACKLEFT: \"(\"", "BRACKLEFT: \"\"", "PROGNAME: \"p\"",
        "LANGID: \"l\""},
       "P.L",
       {"\1P\0\0\0\0\0\0\0"sv, "\1L\0\0"sv, "b\0\0\0\0\0\0\""sv, kNoEnter, kCountZero}},
  };
  for (const Case& c : cases) ExpectHeader(c);
}

TEST(KeywordLines, BracketTagsOfTenBytesMatchWhateverFollows) {
  struct Tag {
    std::string tag;
    std::string_view settings;
  } tags[] = {
      {"BRACKRIGHT", "\0\0\0\0\0\0x\0"sv},    {"BRACKRIGHT:", "\0\0\0\0\0\0x\0"sv},
      {"brackright:", "\0\0\0\0\0\0x\0"sv},   {"BrackRightX", "\0\0\0\0\0\0x\0"sv},
      {"BRACKRIGHT::", "\0\0\0\0\0\0x\0"sv},  {"BRACKLEFT:", "\0\0\0\0\0\0\0x"sv},
      {"brackleft:bar", "\0\0\0\0\0\0\0x"sv}, {"BRACKLEFT::", "\0\0\0\0\0\0\0x"sv},
  };
  for (const Tag& t : tags) {
    ExpectHeader({t.tag.c_str(),
                  {t.tag + " \"x\"", "PROGNAME: \"p\"", "LANGID: \"l\""},
                  "P.L",
                  {"\1P\0\0\0\0\0\0\0"sv, "\1L\0\0"sv, t.settings, kNoEnter, kCountZero}});
  }
}

TEST(KeywordLines, RepeatedNamesKeepTheEarlierBytesInTheirRoom) {
  const Case cases[] = {
      {"LangId DEU then D, ProgName LONGNAME then AB, Enter then shorter",
       {"LANGID: \"DEU\"", "PROGNAME: \"LONGNAME\"", "ENTER: \"Press Enter\"", "LANGID: \"D\"",
        "PROGNAME: \"AB\"", "ENTER: \"Go\""},
       "AB.D",
       {"\2ABNGNAME"sv, "\1DEU"sv, kNoSettings, "\2Goess Ente"sv, kCountZero}},
      {"a slash left in the room is no part of the name",
       {"PROGNAME: \"ab/cd\"", "PROGNAME: \"ab\"", "LANGID: \"e/g\"", "LANGID: \"e\""},
       "AB.E",
       {"\2AB/CD\0\0\0"sv, "\1E/G"sv, kNoSettings, kNoEnter, kCountZero}},
  };
  for (const Case& c : cases) ExpectHeader(c);
}

TEST(KeywordLines, SetNothingInTheNextSourceOfARun) {
  TempDir dir;
  WriteFile(dir / "A.TXT",
            SourceLines({"PROGNAME: \"longname\"", "LANGID: \"deu\"", "ENTER: \"Press Enter\"",
                         "YESDEF: \"j\"", "BRACKLEFT: \"<\"", "1: \"Ja\"", "2: \"Nein\""}));
  WriteFile(dir / "B.TXT", SourceLines({"PROGNAME: \"ab\"", "LANGID: \"e\""}));
  const RunResult run = RunMivotac(dir.path(), {"?.TXT"});
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES(run.out, Banner() + Marked("Reading file A.TXT") +
                            Marked("Writing file LONGNAME.DEU") + Marked("Reading file B.TXT") +
                            Marked("Writing file AB.E"));
  EXPECT_BYTES(ReadFile(dir / "AB.E").value_or(""),
               HeaderBytes({"\2AB\0\0\0\0\0\0"sv, "\1E\0\0"sv, kNoSettings, kNoEnter, kCountZero}));
  EXPECT_EQ(ReadFile(dir / "LONGNAME.DEU").value_or("").size(), 78u + 10 + 6);
}

TEST(KeywordLines, WithoutNamesTheOutputIsTheDirectoryAndFails) {
  TempDir dir;
  WriteFile(dir / "LANG.TXT",
            SourceLines({"YESDEF: \"y\"", "1: \"Yes\"", "LANGID: \"x\"", "LANGID: \"\""}));
  const RunResult run = RunMivotac(dir.path(), {"LANG.TXT"});
  EXPECT_EQ(run.status, 1);
  EXPECT_BYTES(run.out, Banner() + Marked("Reading file LANG.TXT") + Marked("Writing file .") +
                            Marked("Couldn't write languagefile."));
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"LANG.TXT"});
}

TEST(KeywordLines, TagsThatAreNoKeywordAreRejected) {
  const std::string tags[] = {"BRACKLEFT",  "brackleft", "LANGID:x", "LANGID",
                              "PROGNAME:X", "ENTER::",   "YESDEF",   "Nodef;",
                              "BRACKRIGH:", "LANGID:\t", "\tLANGID:"};
  for (const std::string& tag : tags) {
    SCOPED_TRACE(tag);
    TempDir dir;
    WriteFile(dir / "LANG.TXT",
              SourceLines({"; a comment", "", "PROGNAME: \"p\"", tag + " \"x\""}));
    const RunResult run = RunMivotac(dir.path(), {"LANG.TXT"});
    EXPECT_EQ(run.status, 1);
    EXPECT_BYTES(run.out, Banner() + Marked("Reading file LANG.TXT") +
                              Marked("Unrecognised info on line #4"));
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"LANG.TXT"});
  }
}

}  // namespace
}  // namespace mivota::test
