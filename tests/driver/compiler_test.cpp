// The compiler run in process, on a platform held in memory: which message each failure of a
// read, a refusal or a write gives, the order of the refusals, and that the first failure ends
// the run. The real system's side of the same faults is proved end to end (tests/e2e).
#include "driver/compiler.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/batch.h"
#include "tests/support/fake_platform.h"
#include "tests/support/language_bytes.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

using Calls = std::vector<std::string>;

// Three strings of four bytes: a header of 78 bytes, an index to byte 93, texts to byte 105.
constexpr BatchShape kShape{3, 4};
// 78 header bytes + 3 index entries of 5 + 3 texts of 4 = 105. The write limits and the "write
// 105" calls below are literals that follow from this sum, so a change of kShape means changing
// them too.
constexpr std::size_t kFileSize = 105;

// Returns the exit status; what else a run leaves behind (console, calls, files) is read from
// `platform` afterwards, which is why each case builds a fresh one.
int Compile(FakePlatform& platform, const std::vector<std::string_view>& args) {
  return RunCompiler(args, platform);
}

// The console of a run over batch source 0 that fails with `failure`, or ends well.
std::string ConsoleOfSource0(std::optional<std::string_view> failure, bool writing = true) {
  // Appended in the order the run prints them. `writing` is false for a run that stops while still
  // reading, before it has announced an output.
  std::string out = Banner() + Marked("Reading file " + BatchSourceName(0));
  if (writing) out += Marked("Writing file " + BatchOutputName(0));
  if (failure) out += Marked(*failure);
  return out;
}

// Moves the point of failure across the borders of the file's three parts. The part that the first
// missing byte belongs to decides the message: limits 0 to 77 blame the header, 78 to 92 the
// index, 93 to 104 the language file. At 78 the header is already out in full, so the index is
// named.
TEST(CompilerRun, AFailedWriteGivesTheMessageOfTheBytesWritten) {
  struct Case {
    const char* what;
    // How many bytes the output takes before it fails; nullopt sets no limit, so that the last
    // case gets as far as the commit.
    std::optional<std::size_t> fail_write_after;
    bool fail_commit;
    std::optional<std::string_view> message;
  } cases[] = {
      {"nothing written", 0, false, "Error writing language header."},
      {"one byte", 1, false, "Error writing language header."},
      {"all but the last header byte", 77, false, "Error writing language header."},
      {"the header", 78, false, "Error writing index."},
      {"all but the last index byte", 92, false, "Error writing index."},
      {"the index", 93, false, "Error writing language file."},
      {"all but the last byte", 104, false, "Error writing language file."},
      {"every byte, the limit just holds it", kFileSize, false, std::nullopt},
      {"every byte, the naming fails", std::nullopt, true, "Error writing language file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    platform.AddFile(BatchSourceName(0), BatchSource(0, kShape));
    // An older file stands at the output name, so that a failed run can be seen to leave it as it
    // was and a good run to replace it.
    platform.AddFile(BatchOutputName(0), "old bytes");
    platform.Output(BatchOutputName(0)) = {.fail_write_after = c.fail_write_after,
                                           .fail_commit = c.fail_commit};
    const int status = Compile(platform, {"S*.TXT"});
    EXPECT_EQ(status, c.message ? 1 : 0);
    EXPECT_BYTES(platform.console(), ConsoleOfSource0(c.message));
    EXPECT_BYTES(platform.Bytes(BatchOutputName(0)).value_or(""),
                 c.message ? "old bytes" : BatchLanguageFile(0, kShape));
    // The file is named only once every byte went out.
    Calls calls = {"list  S*.TXT", "open S00000.TXT", "begin S00000.ENG", "write 105"};
    // No limit counts as 105 here, so both the limit that just holds the file and the failing
    // commit expect the call: a commit is logged even when it fails. With a lower limit the calls
    // end at "write 105", which names the size asked for, not the bytes that went out.
    if (c.fail_write_after.value_or(kFileSize) == kFileSize) calls.push_back("commit");
    EXPECT_EQ(platform.calls(), calls);
  }
}

TEST(CompilerRun, AFailedWriteOfAFileWithoutStringsIsOneOfTheHeader) {
  // 78 bytes: the index is empty, so no failure can be one of the index.
  for (const std::size_t written : {0u, 77u}) {
    // 0 and 77 are the two ends of the range in which a header byte is still missing.
    SCOPED_TRACE(written);
    FakePlatform platform;
    platform.AddFile("S.TXT", "PROGNAME: \"s\"\r\nLANGID: \"x\"\r\n");
    platform.Output("S.X").fail_write_after = written;
    EXPECT_EQ(Compile(platform, {"S.TXT"}), 1);
    EXPECT_BYTES(platform.console(), Banner() + Marked("Reading file S.TXT") +
                                         Marked("Writing file S.X") +
                                         Marked("Error writing language header."));
  }
  FakePlatform platform;
  platform.AddFile("S.TXT", "PROGNAME: \"s\"\r\nLANGID: \"x\"\r\n");
  // With no entries the header is the whole file, so a limit of 78 lets the run succeed, where the
  // file with three strings reports its index at the same limit.
  platform.Output("S.X").fail_write_after = 78;
  EXPECT_EQ(Compile(platform, {"S.TXT"}), 0);
  // Names are stored upper-cased behind a length byte and filled up with zeros: "s" becomes \1S in
  // 9 bytes, "x" becomes \1X in 4. The explicit lengths are needed because a string_view made from
  // the bare literal would end at its first zero byte.
  EXPECT_BYTES(
      platform.Bytes("S.X").value_or(""),
      HeaderBytes({std::string_view("\1S\0\0\0\0\0\0\0", 9), std::string_view("\1X\0\0", 4),
                   std::string_view("\0\0\0\0\0\0\0\0", 8),
                   std::string_view("\0\0\0\0\0\0\0\0\0\0\0", 11), std::string_view("\0\0", 2)}));
}

// Wherever the read fails, the message gives the directory as the argument spelled it, followed by
// the listed name, and no "Writing file" line appears.
TEST(CompilerRun, AReadErrorNamesTheSourcePathAsTheArgumentGaveIt) {
  const std::string source = BatchSource(0, kShape);  // its first line ends at byte 15
  struct Case {
    const char* what;
    std::string dir;  // of the source, as the argument gives it
    // Bytes delivered before the read fails. With source.size() every byte arrives and only the
    // end of the file can't be confirmed, which still counts as a read error.
    std::size_t fail_after;
    std::string message;
  } cases[] = {
      {"at the first byte, in the current directory", "", 0, "Error reading S00000.TXT"},
      {"at the first byte, below it", "in/", 0, "Error reading in/S00000.TXT"},
      {"inside a line, an absolute path", "/abs/in/", 20, "Error reading /abs/in/S00000.TXT"},
      {"at a line's end", "in/", 15, "Error reading in/S00000.TXT"},
      {"once every byte was read, before its end was seen", "in/", source.size(),
       "Error reading in/S00000.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    platform.AddFile(c.dir + BatchSourceName(0), source).fail_read_after = c.fail_after;
    // A second source that matches the pattern: the expected calls show that it isn't opened after
    // the first one fails.
    platform.AddFile(c.dir + BatchSourceName(1), BatchSource(1, kShape));
    EXPECT_EQ(Compile(platform, {c.dir + "*.TXT"}), 1);
    EXPECT_BYTES(platform.console(), ConsoleOfSource0(c.message, false));
    // A list call is logged as directory, space, pattern, so an empty directory leaves two spaces:
    // "list  *.TXT".
    EXPECT_EQ(platform.calls(),
              (Calls{"list " + c.dir + " *.TXT", "open " + c.dir + BatchSourceName(0)}));
  }
}

TEST(CompilerRun, LinesReadBeforeAReadErrorMayStopTheRunFirst) {
  // The lines before the failed read are handled as usual: a fault among them is the message.
  struct Case {
    const char* what;
    std::string source;
    // The first line of the first source is 7 bytes with its CR LF, so it is complete and its
    // fault is found before the read fails. In the other two the good first line takes 8 bytes; 12
    // stops after `2: "`, and that cut line gives the read error, not a missing quote.
    std::size_t fail_after;
    std::string failure;
  } cases[] = {
      {"a quote missing in the first line", "1: \"x\r\n2: \"y\"\r\n", 7, "Missing \" in line #1"},
      {"a good line, then the read fails", "1: \"x\"\r\n2: \"y\r\n", 8, "Error reading L.TXT"},
      {"a line cut by the failed read", "1: \"x\"\r\n2: \"y\"\r\n", 12, "Error reading L.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    platform.AddFile("L.TXT", c.source).fail_read_after = c.fail_after;
    EXPECT_EQ(Compile(platform, {"L.TXT"}), 1);
    EXPECT_BYTES(platform.console(), Banner() + Marked("Reading file L.TXT") + Marked(c.failure));
  }
}

// The sources of a LANG.TXT whose output is EDIT.ENG, beyond the offset limit when `too_large`.
std::string EditSource(const std::string& prog_name, bool too_large) {
  std::vector<std::string> lines = {"PROGNAME: \"" + prog_name + "\"", "LANGID: \"eng\""};
  // 259 texts of 255 bytes (two text lines each): the last would begin at 65,790.
  for (int number = 1; number <= (too_large ? 259 : 1); ++number) {
    // Two lines with one number merge into one text: 200 + 60 = 260 bytes, of which 255 are kept.
    // The small source therefore compiles to 78 + 5 + 255 = 338 bytes, the size in the "write 338"
    // call below.
    lines.push_back(std::to_string(number) + ": \"" + std::string(200, 'x') + "\"");
    lines.push_back(std::to_string(number) + ": \"" + std::string(60, 'y') + "\"");
  }
  return SourceLines(lines);
}

// Cases with one fault show each refusal alone; cases with two or three show which one wins.
// Several refusals share one message, so the calls tell them apart: none for a bad name, a begin
// alone for the source itself or an output that may not be replaced, begin and abandon for a file
// too large, begin and write for a new file that can't be made.
TEST(CompilerRun, EachRefusalComesInItsOrderBeforeAnythingIsMade) {
  // A name that is no plain file name, then the source itself, then the offset limit, then what
  // stands at the output name and the new file that cannot be made.
  enum class Name { kPlain, kWithSlash, kEmpty };
  struct Case {
    const char* what;
    Name name;
    bool names_itself;  // the output name is a link to the source
    bool too_large;
    // `refuse` only shows after the size check, although begin comes first: together with
    // `too_large` the message is the one about size.
    FakePlatform::OutputKnobs knobs;
    std::string output, message;
    Calls calls;  // after the listing and the open
  } cases[] = {
      {"a slash in the program name",
       Name::kWithSlash,
       false,
       false,
       {},
       "A/B.ENG",
       "Couldn't write languagefile.",
       {}},
      {"an empty program name",
       Name::kEmpty,
       false,
       false,
       {},
       ".ENG",
       "Couldn't write languagefile.",
       {}},
      {"the source itself",
       Name::kPlain,
       true,
       false,
       {},
       "EDIT.ENG",
       "Couldn't write languagefile.",
       {"begin EDIT.ENG"}},
      {"beyond the offset limit",
       Name::kPlain,
       false,
       true,
       {},
       "EDIT.ENG",
       "Language file too large.",
       {"begin EDIT.ENG", "abandon"}},
      {"what stands there may not be replaced",
       Name::kPlain,
       false,
       false,
       {.refuse = true},
       "EDIT.ENG",
       "Couldn't write languagefile.",
       {"begin EDIT.ENG"}},
      {"the new file cannot be made",
       Name::kPlain,
       false,
       false,
       {.refuse_create = true},
       "EDIT.ENG",
       "Couldn't write languagefile.",
       {"begin EDIT.ENG", "write 338"}},
      {"a slash, the source itself, too large",
       Name::kWithSlash,
       true,
       true,
       {},
       "A/B.ENG",
       "Couldn't write languagefile.",
       {}},
      {"the source itself, and too large",
       Name::kPlain,
       true,
       true,
       {},
       "EDIT.ENG",
       "Couldn't write languagefile.",
       {"begin EDIT.ENG"}},
      {"the source itself, where nothing may be replaced",
       Name::kPlain,
       true,
       false,
       {.refuse = true},
       "EDIT.ENG",
       "Couldn't write languagefile.",
       {"begin EDIT.ENG"}},
      {"too large, where nothing may be replaced",
       Name::kPlain,
       false,
       true,
       {.refuse = true},
       "EDIT.ENG",
       "Language file too large.",
       {"begin EDIT.ENG", "abandon"}},
      {"too large, where no new file can be made",
       Name::kPlain,
       false,
       true,
       {.refuse_create = true},
       "EDIT.ENG",
       "Language file too large.",
       {"begin EDIT.ENG", "abandon"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    // The output name is the upper-cased program name, a dot and the upper-cased language: "edit"
    // and "eng" give EDIT.ENG, an empty name gives .ENG.
    const std::string prog = c.name == Name::kPlain ? "edit" : c.name == Name::kEmpty ? "" : "a/b";
    platform.AddFile("LANG.TXT", EditSource(prog, c.too_large));
    // The link stands at the very name the compiler is about to write, so writing there would hit
    // the source being read.
    if (c.names_itself) platform.AddLink(c.output, "LANG.TXT");
    platform.Output(c.output) = c.knobs;
    // Taken after the source and the link are in place, so that the comparison after the run shows
    // any path the run added or removed.
    const std::vector<std::string> before = platform.Paths();
    EXPECT_EQ(Compile(platform, {"LANG.TXT"}), 1);
    EXPECT_BYTES(platform.console(), Banner() + Marked("Reading file LANG.TXT") +
                                         Marked("Writing file " + c.output) + Marked(c.message));
    Calls calls = {"list  LANG.TXT", "open LANG.TXT"};
    // Listing and opening the source come first in every case, since the output name is only known
    // from the source's own keywords.
    calls.insert(calls.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(platform.calls(), calls);
    EXPECT_EQ(platform.Paths(), before);
  }
}

// Each fault strikes source 1 at a different stage, from opening to naming the output. Source 0
// shows that finished work is kept, source 2 that nothing follows a failure.
TEST(CompilerRun, TheFirstFailureEndsTheRun) {
  // Three sources; the second fails. The first keeps its language file, the third is never read.
  struct Case {
    const char* what;
    // A plain function pointer is enough, because the lambdas capture nothing and get the platform
    // as their argument.
    void (*fault)(FakePlatform& platform);
    bool writing;  // the failure comes after the "Writing file " line
    std::string message;
  } cases[] = {
      {"the source cannot be opened",
       [](FakePlatform& p) { p.AddFile(BatchSourceName(1), "").openable = false; }, false,
       "Couldn't open S00001.TXT"},
      {"reading the source fails",
       [](FakePlatform& p) { p.AddFile(BatchSourceName(1), "1: \"").fail_read_after = 2; }, false,
       "Error reading S00001.TXT"},
      {"a fault in the source",
       [](FakePlatform& p) { p.AddFile(BatchSourceName(1), "1: \"x\r\n"); }, false,
       "Missing \" in line #1"},
      {"its output may not be replaced",
       [](FakePlatform& p) { p.Output(BatchOutputName(1)).refuse = true; }, true,
       "Couldn't write languagefile."},
      {"writing its output fails",
       [](FakePlatform& p) { p.Output(BatchOutputName(1)).fail_write_after = 80; }, true,
       "Error writing index."},
      {"naming its output fails",
       [](FakePlatform& p) { p.Output(BatchOutputName(1)).fail_commit = true; }, true,
       "Error writing language file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    for (int i = 0; i < 3; ++i) platform.AddFile(BatchSourceName(i), BatchSource(i, kShape));
    // Runs after the three good sources are added, so that a fault which adds S00001.TXT again has
    // the last word; before the loop, the good source would come after it.
    c.fault(platform);
    EXPECT_EQ(Compile(platform, {"*.TXT"}), 1);
    std::string console = Banner() + Marked("Reading file S00000.TXT") +
                          Marked("Writing file S00000.ENG") + Marked("Reading file S00001.TXT");
    // Faults in opening, reading or parsing stop before the output is announced; the three output
    // faults come after that line. A limit of 80 bytes lies between 78 and 93, hence the message
    // about the index.
    if (c.writing) console += Marked("Writing file S00001.ENG");
    EXPECT_BYTES(platform.console(), console + Marked(c.message));
    // Source 0 was written and committed before source 1 was opened, so its language file must be
    // complete.
    EXPECT_BYTES(platform.Bytes(BatchOutputName(0)).value_or(""), BatchLanguageFile(0, kShape));
    // No file stood at this name before, so even a failed write or commit must leave nothing
    // there.
    EXPECT_FALSE(platform.Bytes(BatchOutputName(1)).has_value());
    EXPECT_FALSE(platform.Bytes(BatchOutputName(2)).has_value());
    // The list call names only the pattern, so an open call is the sign that source 2 was touched.
    for (const std::string& call : platform.calls()) {
      EXPECT_NE(call, "open " + BatchSourceName(2)) << "a source after the failure was read";
    }
  }
}

// All of these runs end with status 0: the usage text and a search without matches are not
// failures.
TEST(CompilerRun, TheArgumentDecidesWhatIsSearched) {
  const std::string usage = Marked("Usage:  Mivotac <Input FileSpec>") +
                            Marked("The output goes to a file LANGUAGE.<LanguageID>") +
                            Marked("you may use wildcards in the filespec.");
  struct Case {
    const char* what;
    std::vector<std::string_view> args;
    std::string console;
    // The whole log of the run. Without an argument nothing is even listed; an empty argument is
    // still searched for, with directory and pattern both empty, which leaves "list" and two
    // spaces.
    Calls calls;
  } cases[] = {
      {"no argument: the usage text", {}, Banner() + usage, {}},
      {"an empty argument matches nothing", {""}, Banner(), {"list  "}},
      {"further arguments are ignored",
       {"S00000.TXT", "S00001.TXT"},
       ConsoleOfSource0(std::nullopt),
       {"list  S00000.TXT", "open S00000.TXT", "begin S00000.ENG", "write 105", "commit"}},
      {"nothing matches", {"*.DOC"}, Banner(), {"list  *.DOC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    platform.AddFile(BatchSourceName(0), BatchSource(0, kShape));
    // Present so that the case with two arguments means something: S00001.TXT could be compiled,
    // yet neither the console nor the calls mention it.
    platform.AddFile(BatchSourceName(1), BatchSource(1, kShape));
    EXPECT_EQ(Compile(platform, c.args), 0);
    EXPECT_BYTES(platform.console(), c.console);
    EXPECT_EQ(platform.calls(), c.calls);
  }
}

}  // namespace
}  // namespace mivota::test
