// mivota dump end to end: the real mivotac and mivota on real files. What one run on a few files
// gives, byte for byte, is in the golden cases (tests/cases/mivota/dump); here stand the round trip
// through the compiler, files too large to keep in a case, absolute paths and the JSON document.
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

std::string Repeat(std::string_view line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

// Each text holds its own number, so two texts that trade places in a dump change the compared
// bytes.
std::string EveryNumber() {
  std::string s;
  for (int i = 1; i <= 500; ++i)
    s += std::to_string(i) + ": \"String " + std::to_string(i) + "\"\r\n";
  return s;
}

// Must stay defined above kRoundTrips, whose initializers copy it: strings at namespace scope are
// built in the order of their definitions. The header makes mivotac name its output EDIT.ENG, in
// capitals.
const std::string kHead = "PROGNAME: \"edit\"\r\nLANGID: \"eng\"\r\n";

// `source` holds the exact bytes written to the source file, CR LF included; `what` only labels a
// failure.
struct RoundTrip {
  const char* what;
  std::string source;
};

// Some cases leave traces a dump must carry for the bytes to match. A shorter value written over a
// longer one keeps the old tail: "ab" after "LONGNAME" leaves NGNAME behind the new name. Three
// 200-byte lines for string 3 merge to 600 bytes, well past 255, and 65,540 text lines go beyond
// what 16 bits can count.
const RoundTrip kRoundTrips[] = {
    {"the header alone", kHead},
    {"every keyword", kHead +
                          "YESDEF: \"Y\"\r\nNODEF: \"n\"\r\nSTOPDEF: \"\"\r\nYESNORM: \"^G\"\r\n"
                          "NONORM: \"%\"\r\nstopnorm: \"\"\"\r\nBRACKRIGHT \"]\"\r\n"
                          "BRACKLEFT: \"[\"\r\nENTER: \"Return key!\"\r\n"},
    {"shorter values over longer ones",
     "PROGNAME: \"LONGNAME\"\r\nPROGNAME: \"ab\"\r\n"
     "LANGID: \"deu\"\r\nLANGID: \"d\"\r\n"
     "ENTER: \"0123456789\"\r\nENTER: \"\"\r\n1: \"x\"\r\n"},
    {"the worked example", kHead + "1: \"Save the file %s?^G\"\r\n1+ \"yn\"\r\n"},
    {"key lines only", kHead + "7+ \"a\"\r\n7+ \"b\"\r\n9: \"nine\"\r\n12+ \"c\"\r\n"},
    {"empty texts", kHead + "1: \"\"\r\n2: \"\"\r\n3+ \"\"\r\n500: \"\"\r\n"},
    {"repeated text lines", kHead + "5: \"ab\"\r\n5: \"cd\"\r\n7: \"e\"\r\n"},
    {"merges past 255 bytes", kHead + Repeat("3: \"" + std::string(200, 'x') + "\"\r\n", 3) +
                                  "3+ \"" + std::string(100, 'K') + "\"\r\n"},
    {"escapes and placeholders",
     kHead + "1: \"#0D#0A ^[ #23#25 %e %l %r %n %s %y 50%E ^ \"\r\n2: \"a^@b #4 x ##41 ^\"\r\n"},
    {"accented letters", kHead + "1: \"\x84\x94\x81 \x8E\x99\x9A\"\r\n1+ \"\x84\"\r\n"},
    {"every number", kHead + EveryNumber()},
    {"more than 65,535 text lines", kHead + Repeat("2: \"\"\r\n", 65540) + "1+ \"k\"\r\n"},
};

// The check is on bytes, not on the dump's wording: source to language file, to dump, to a second
// language file that must equal the first.
TEST(DumpCommand, CompilesBackToTheIdenticalFile) {
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(c.what);
    // The second compile gets a directory of its own, so a language file found there can only come
    // from the dump.
    TempDir first, second;
    WriteFile(first / "SOURCE.TXT", c.source);
    ASSERT_EQ(RunMivotac(first.path(), {"SOURCE.TXT"}).status, 0);
    std::string name;
    // The output's name follows from PROGNAME and LANGID, which differ between cases, so it is
    // looked up: beside the source, the compiled file is the one entry expected here.
    for (const std::string& entry : ListDir(first.path())) {
      if (entry != "SOURCE.TXT") name = entry;
    }
    const RunResult dump = RunMivota(first.path(), {"dump", name});
    EXPECT_EQ(dump.status, 0);
    EXPECT_EQ(dump.err, "");
    WriteFile(second / "DUMPED.TXT", dump.out);
    const RunResult again = RunMivotac(second.path(), {"DUMPED.TXT"});
    ASSERT_EQ(again.status, 0) << again.out;
    // The two fallbacks differ on purpose: if neither file could be read, equal ones would let the
    // comparison pass.
    EXPECT_BYTES(ReadFile(second / name).value_or("(missing)"),
                 ReadFile(first / name).value_or(""));
  }
}

// The language file of `source`, compiled by mivotac in `dir`.
std::string Compile(const TempDir& dir, const std::string& source, const std::string& name) {
  WriteFile(dir / "SOURCE.TXT", source);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
  // function that returns a string. After a failed compile the caller goes on, with "" if there is
  // no file.
  EXPECT_EQ(RunMivotac(dir.path(), {"SOURCE.TXT"}).status, 0);
  // `name` has to be what the header of `source` yields: "ed" and "eng" give ED.ENG.
  return ReadFile(dir / name).value_or("");
}

TEST(DumpCommand, RefusesAFileLargerThanAnyLanguageFile) {
  TempDir dir;
  WriteFile(dir / "HUGE", "");
  // Extending the empty file gives it a size of 10 GiB without writing data. The LL is needed, as
  // 10 << 30 overflows a 32-bit int; the size itself does not fit 32 bits either, so the full
  // number in the message shows that it was not cut.
  ASSERT_EQ(::truncate((dir / "HUGE").c_str(), 10LL << 30), 0);
  const RunResult run = RunMivota(dir.path(), {"dump", "HUGE"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "HUGE: error: at byte 130078: the file has 10737418240 bytes, a language file at "
            "most 130078\n");
}

// A stream that goes on and on is read up to one byte more than the largest language file, then
// refused: what the pipe took beyond that is at most what a pipe holds.
TEST(DumpCommand, StopsReadingAStreamOneByteBeyondTheLargestLanguageFile) {
  TempDir dir;
  RunOptions options = ProgramIn(dir.path(), {"dump", "-"}, MIVOTA_PATH);
  // 32 MiB is far above the limit checked below, so a run that drained its input would fail that
  // check.
  options.stdin_bytes = std::string(32 << 20, '\0');
  const RunResult run = test::Run(options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // A stream has no size known in advance, so this message says "more than" where the one for a
  // file gives the total.
  EXPECT_EQ(run.err,
            "-: error: at byte 130078: more than 130078 bytes, a language file at most 130078\n");
  constexpr std::size_t kMostAPipeHolds = 1 << 20;  // the kernel's pipe-max-size, by default
  // The bound is 130078 + 1 + 1048576 = 1178655 bytes. The pipe's share is counted because bytes
  // can leave the writer without the program ever reading them.
  EXPECT_LE(run.stdin_taken, 130078 + 1 + kMostAPipeHolds);
}

// Two names of one file, one of them absolute, give one dump name: the run writes nothing.
TEST(DumpCommand, TwoNamesOfOneFileWriteNothing) {
  TempDir dir;
  const std::string good = Compile(dir, kHead + "1: \"Yes\"\r\n", "EDIT.ENG");
  std::string lower = good;
  // One changed byte makes LOWER.ENG differ from EDIT.ENG, so the second list puts another file
  // ahead of the two names of the same one.
  lower[35] = 'e';
  WriteFile(dir / "LOWER.ENG", lower);
  for (const std::vector<std::string>& files :
       {std::vector<std::string>{"EDIT.ENG", dir / "EDIT.ENG"},
        std::vector<std::string>{"LOWER.ENG", "EDIT.ENG", dir / "EDIT.ENG"}}) {
    // A fresh target for each list, so that the empty listing below speaks for this run alone,
    // including for files listed before the clash.
    TempDir target;
    std::vector<std::string> args = {"dump", "--output-dir", target.path()};
    args.insert(args.end(), files.begin(), files.end());
    const RunResult run = RunMivota(dir.path(), args);
    EXPECT_EQ(run.status, 1) << files.size() << " files: " << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ListDir(target.path()), std::vector<std::string>{});
  }
}

// What goes to the directory is what goes to standard output for one file, and mivotac finds the
// dumps with the pattern of its sources.
TEST(DumpCommand, DumpsInADirectoryCompileBackByThePatternOfSources) {
  TempDir dir, target;
  const std::string good = Compile(dir, kHead + "1: \"Yes\"\r\n", "EDIT.ENG");
  ASSERT_EQ(RunMivota(dir.path(), {"dump", "-d", target.path(), "EDIT.ENG"}).status, 0);
  // The dump is named after the whole language file name plus .TXT, which is what lets *.TXT find
  // it below.
  EXPECT_BYTES(ReadFile(target / "EDIT.ENG.TXT").value_or(""),
               RunMivota(dir.path(), {"dump", "EDIT.ENG"}).out);
  ASSERT_EQ(RunMivotac(target.path(), {"*.TXT"}).status, 0);
  // The compiled name comes from the dumped header, not from EDIT.ENG.TXT, so it is EDIT.ENG
  // again.
  EXPECT_BYTES(ReadFile(target / "EDIT.ENG").value_or(""), good);
}

TEST(DumpCommand, HelpShowsItsUsageAndTheCommandList) {
  TempDir dir;
  const RunResult help = RunMivota(dir.path(), {"dump", "--help"});
  EXPECT_EQ(help.status, 0);
  // Searching backwards from position 0 can match only there, so this tests that the output starts
  // with the usage line.
  EXPECT_EQ(help.out.rfind("Usage: mivota dump [OPTION]... FILE...\n", 0), 0u);
  EXPECT_NE(RunMivota(dir.path(), {"--help"}).out.find("  dump       "), std::string::npos);
}

TEST(DumpCommand, JsonShowsEveryFieldAsCharactersAndHex) {
  TempDir dir;
  // The second PROGNAME is shorter on purpose: the expected room is EDNGNAME, of which length 2
  // marks ED as the value. 4+ has a key but no text.
  Compile(dir,
          "PROGNAME: \"LONGNAME\"\r\nPROGNAME: \"ed\"\r\nLANGID: \"eng\"\r\nYESDEF: \"\x84\"\r\n"
          "ENTER: \"a\tb\"\r\n1: \"Yes ^G\\\"\"\r\n1+ \"y\"\r\n4+ \"k\"\r\n",
          "ED.ENG");
  const RunResult run = RunMivota(dir.path(), {"dump", "--json", "ED.ENG"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Both sides are parsed, so layout and member order do not count. Entry 1 is 9 bytes long: the
  // key Y, a zero byte and the 7 bytes of the text, with ^G stored as 07. The next therefore
  // starts at offset 9; having only a key, it shows id 0 instead of 4, and count stays 1 for two
  // entries. The hex keeps the stored byte 84 where the text shows its Unicode letter.
  EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json::parse(R"({
  "header": {
    "signature": {"text": "Quorbantech language file v1.10\u001a", "hex": "51756f7262616e74656368206c616e67756167652066696c652076312e31301a"},
    "version": 272,
    "progName": {"length": 2, "value": {"text": "ED", "hex": "4544"}, "room": "45444e474e414d45"},
    "langId": {"length": 3, "value": {"text": "ENG", "hex": "454e47"}, "room": "454e47"},
    "yesDef": {"text": "ä", "hex": "84"},
    "noDef": {"text": "\u0000", "hex": "00"},
    "stopDef": {"text": "\u0000", "hex": "00"},
    "yesNorm": {"text": "\u0000", "hex": "00"},
    "noNorm": {"text": "\u0000", "hex": "00"},
    "stopNorm": {"text": "\u0000", "hex": "00"},
    "brackRight": {"text": "\u0000", "hex": "00"},
    "brackLeft": {"text": "\u0000", "hex": "00"},
    "enter": {"length": 3, "value": {"text": "a\tb", "hex": "610962"}, "room": "61096200000000000000"},
    "count": 1
  },
  "entries": [
    {"id": 1, "offset": 0, "length": 9,
     "keys": [{"text": "Y", "hex": "59"}],
     "text": {"text": "Yes \u0007\\\"", "hex": "59657320075c22"},
     "stored": {"text": "Y\u0000Yes \u0007\\\"", "hex": "590059657320075c22"}},
    {"id": 0, "offset": 9, "length": 2,
     "keys": [{"text": "K", "hex": "4b"}],
     "text": {"text": "", "hex": ""},
     "stored": {"text": "K\u0000", "hex": "4b00"}}
  ],
  "exact": true,
  "differences": []
}
)"));
}

}  // namespace
}  // namespace mivota::test
