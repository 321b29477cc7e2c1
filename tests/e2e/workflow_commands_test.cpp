// mivota init, update and status end to end: the real binary on real files, every byte it writes
// compared. What the marks mean in every corner is the golden cases' (tests/cases/workflow); here
// are the commands: their files, their refusals, their reports and the whole way of a translation
// from init to mivotac.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/live_lines.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

using Names = std::vector<std::string>;

// Source lines, each ended by CR LF.
std::string Lines(std::initializer_list<std::string_view> lines) {
  // An empty entry still yields a line of its own, CR LF alone; Lines({"", "a"}) is CR LF, then a,
  // CR LF, five bytes in all. An empty list gives an empty string.
  std::string bytes;
  for (const std::string_view line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

// The base keeps its own spelling here, "edit", %e and "yn", while the mark lines expected below
// carry EDIT, %E and YN. Changing a text here changes the mark lines of the Init and Workflow
// tests with it.
const std::string kBase = Lines({
    "; EDIT, the English texts.",
    "LANGID:     \"eng\"",
    "PROGNAME:   \"edit\"",
    "",
    "1:  \"Save the changes?\"",
    "2:  \"Press %e to go on.\"",
    "3:  \"File not found.\"",
});

// kBase a release later: string 1 changed, 2 gone, 4 and 5 new.
const std::string kNewBase = Lines({
    "; EDIT, the English texts.",
    "LANGID:     \"eng\"",
    "PROGNAME:   \"edit\"",
    "",
    "1:  \"Save the changes now?\"",
    "3:  \"File not found.\"",
    "4:  \"Disk full.\"",
    "5+  \"yn\"",
    "5:  \"Replace it?\"",
});

// The command runs with the temporary directory as its working directory, so tests pass bare names
// such as EN.TXT and the messages and reports show those same names.
RunResult Mivota(const TempDir& dir, const std::vector<std::string>& args,
                 const std::string& stdin_bytes = "") {
  return RunMivota(dir.path(), args, stdin_bytes);
}

// lstat looks at a link itself and not at its target, which the link test below depends on. When
// the call fails the expectation is recorded and the zeroed struct gives mode 0, so the caller's
// comparison still runs.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

// The effective user decides, since switching to another uid for a run needs root's rights.
bool IsRoot() { return ::geteuid() == 0; }

TEST(Init, WritesANewSourceWithEveryStringMarkedUntranslated) {
  // Without --fill an untranslated string is its mark line alone and has no live line. PROGNAME is
  // the exception: its live line is written either way, and LANGID takes the value of --langid.
  const std::string plain = Lines({
      "; EDIT, the English texts.",
      "LANGID:     \"deu\"",
      ";? PROGNAME: \"EDIT\"",
      "PROGNAME:   \"edit\"",
      "",
      ";? 1: \"Save the changes?\"",
      ";? 2: \"Press %E to go on.\"",
      ";? 3: \"File not found.\"",
  });
  // This differs from the plain source just by the live copy under each string's mark. The copy is
  // the base's own line, %e and double space included, while the mark above it has one space and
  // %E.
  const std::string filled = Lines({
      "; EDIT, the English texts.",
      "LANGID:     \"deu\"",
      ";? PROGNAME: \"EDIT\"",
      "PROGNAME:   \"edit\"",
      "",
      ";? 1: \"Save the changes?\"",
      "1:  \"Save the changes?\"",
      ";? 2: \"Press %E to go on.\"",
      "2:  \"Press %e to go on.\"",
      ";? 3: \"File not found.\"",
      "3:  \"File not found.\"",
  });
  // One row runs init once. An empty file field also demands that no NEW.TXT appears; a set one
  // goes with an empty standard output, since the source is written to one place or the other.
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string stdin_bytes;
    std::string out;                  // standard output
    std::optional<std::string> file;  // NEW.TXT afterwards
  };
  // The new source names its base first, from its own directory; a base on standard input has
  // no name.
  const auto based = [](const std::string& source) { return "; base: EN.TXT\r\n" + source; };
  // The rows mix the option spellings on purpose: long with a space, long with =, short, and short
  // with its value attached. With a program name of its own the PROGNAME mark turns from ;? to ;=,
  // because the live name is then no copy of the base's, even where "Edit" differs from "edit" by
  // case alone.
  const Case cases[] = {
      {"to standard output",
       {"init", "--reference", "EN.TXT", "--langid", "deu"},
       "",
       based(plain),
       {}},
      {"filled", {"init", "-r", "EN.TXT", "--langid=deu", "--fill"}, "", based(filled), {}},
      {"to a new file", {"init", "-rEN.TXT", "-l", "deu", "-o", "NEW.TXT"}, "", "", based(plain)},
      {"filled to a new file",
       {"init", "--fill", "-o", "NEW.TXT", "-r", "EN.TXT", "-ldeu"},
       "",
       "",
       based(filled)},
      {"to '-'", {"init", "-r", "EN.TXT", "-l", "deu", "-o", "-"}, "", based(plain), {}},
      {"of the base on standard input", {"init", "-r", "-", "-l", "deu"}, kBase, plain, {}},
      {"with a program name of its own",
       {"init", "-r", "EN.TXT", "-l", "deu", "--progname", "Edit"},
       "",
       Lines({
           "; base: EN.TXT",
           "; EDIT, the English texts.",
           "LANGID:     \"deu\"",
           ";= PROGNAME: \"EDIT\"",
           "PROGNAME:   \"Edit\"",
           "",
           ";? 1: \"Save the changes?\"",
           ";? 2: \"Press %E to go on.\"",
           ";? 3: \"File not found.\"",
       }),
       {}},
      {"of the same program under another name",
       {"init", "-r", "EN.TXT", "-l", "eng", "-p", "view"},
       "",
       Lines({
           "; base: EN.TXT",
           "; EDIT, the English texts.",
           "LANGID:     \"eng\"",
           ";= PROGNAME: \"EDIT\"",
           "PROGNAME:   \"view\"",
           "",
           ";? 1: \"Save the changes?\"",
           ";? 2: \"Press %E to go on.\"",
           ";? 3: \"File not found.\"",
       }),
       {}},
  };
  // Each row gets a fresh directory, so a NEW.TXT from an earlier row cannot satisfy, or spoil,
  // the listing checked for a later one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "EN.TXT", kBase);
    const RunResult run = Mivota(dir, c.args, c.stdin_bytes);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_BYTES(run.out, c.out);
    EXPECT_EQ(ReadFile(dir / "EN.TXT"), kBase);
    // The whole listing is compared, so a leftover temporary file fails the row as surely as a
    // missing NEW.TXT.
    EXPECT_EQ(ListDir(dir.path()), c.file ? Names({"EN.TXT", "NEW.TXT"}) : Names{"EN.TXT"});
    // A missing file reads as an empty string here and shows up as a difference in bytes, not as a
    // crash on an empty optional.
    if (c.file) EXPECT_BYTES(ReadFile(dir / "NEW.TXT").value_or(""), *c.file);
  }
}

// One step of update each: the source before and after, against kNewBase.
struct UpdateCase {
  // Names the row in the trace of a failure.
  std::string what;
  std::string source;
  std::vector<std::string> options;  // besides --reference
  // The source after the first run, and also after a second one: a row must describe a state that
  // update leaves alone.
  std::string updated;
};

// Other tests pick rows by position: [0], with untranslated strings, and [3], with translated
// ones. Put a new row behind those, or change the indexes and the diff spelled out in the dry-run
// test along with it.
std::vector<UpdateCase> UpdateCases() {
  // Read each row as the source, the extra options, then the result. In the first, string 1 is
  // untranslated, so its ;? text is simply replaced by the new one; string 2 has left the base and
  // gets ;~ before its old mark; 4, 5+ and 5 are new and follow 3. In the fourth, string 1 has a
  // translation, so the new text goes into ;= and the old one is kept in ;! above the untouched
  // live line. In the last, 3 stands before 1, and the new strings go in after 3, their neighbour
  // in the base.
  return {
      {"untranslated strings follow the base; new ones are added, gone ones obsolete",
       Lines({
           "; EDIT, die deutschen Texte.",
           "LANGID:     \"deu\"",
           ";? PROGNAME: \"EDIT\"",
           "PROGNAME:   \"edit\"",
           "",
           ";? 1: \"Save the changes?\"",
           ";? 2: \"Press %E to go on.\"",
           ";? 3: \"File not found.\"",
       }),
       {},
       Lines({
           "; EDIT, die deutschen Texte.",
           "LANGID:     \"deu\"",
           ";? PROGNAME: \"EDIT\"",
           "PROGNAME:   \"edit\"",
           "",
           ";? 1: \"Save the changes now?\"",
           ";~ ;? 2: \"Press %E to go on.\"",
           ";? 3: \"File not found.\"",
           ";? 4: \"Disk full.\"",
           ";? 5+ \"YN\"",
           ";? 5: \"Replace it?\"",
       })},
      {"filled copies follow the base without review; new strings come filled",
       Lines({
           "LANGID:     \"deu\"",
           ";? PROGNAME: \"EDIT\"",
           "PROGNAME:   \"edit\"",
           ";? 1: \"Save the changes?\"",
           "1:  \"Save the changes?\"",
           ";? 3: \"File not found.\"",
           "3:  \"File not found.\"",
       }),
       {"--fill"},
       Lines({
           "LANGID:     \"deu\"",
           ";? PROGNAME: \"EDIT\"",
           "PROGNAME:   \"edit\"",
           ";? 1: \"Save the changes now?\"",
           "1:  \"Save the changes now?\"",
           ";? 3: \"File not found.\"",
           "3:  \"File not found.\"",
           ";? 4: \"Disk full.\"",
           "4:  \"Disk full.\"",
           ";? 5+ \"YN\"",
           "5+  \"yn\"",
           ";? 5: \"Replace it?\"",
           "5:  \"Replace it?\"",
       })},
      {"strings translated by hand get their memory, a changed one a review mark",
       Lines({
           "LANGID:     \"deu\"",
           ";? PROGNAME: \"EDIT\"",
           "PROGNAME:   \"edit\"",
           ";? 1: \"Save the changes?\"",
           "1:  \"\x8Enderungen speichern?\"",
           ";? 3: \"File not found.\"",
           "3:  \"Datei nicht gefunden.\"",
           ";? 4: \"Disk full.\"",
           ";? 5+ \"YN\"",
           "5+  \"jn\"",
           ";? 5: \"Replace it?\"",
           "5:  \"Ersetzen?\"",
       }),
       {},
       Lines({
           "LANGID:     \"deu\"",
           ";? PROGNAME: \"EDIT\"",
           "PROGNAME:   \"edit\"",
           ";= 1: \"Save the changes now?\"",
           ";! 1: \"Save the changes?\"",
           "1:  \"\x8Enderungen speichern?\"",
           ";= 3: \"File not found.\"",
           "3:  \"Datei nicht gefunden.\"",
           ";? 4: \"Disk full.\"",
           ";= 5+ \"YN\"",
           "5+  \"jn\"",
           ";= 5: \"Replace it?\"",
           "5:  \"Ersetzen?\"",
       })},
      {"a translation whose base text changed is marked for review, one gone is obsolete",
       Lines({
           "LANGID:     \"deu\"",
           ";= PROGNAME: \"EDIT\"",
           "PROGNAME:   \"edit\"",
           ";= 1: \"Save the changes?\"",
           "1:  \"\x8Enderungen speichern?\"",
           ";= 2: \"Press %E to go on.\"",
           "2:  \"Weiter mit %E.\"",
           ";= 3: \"File not found.\"",
           "3:  \"Datei nicht gefunden.\"",
       }),
       {},
       Lines({
           "LANGID:     \"deu\"",
           ";= PROGNAME: \"EDIT\"",
           "PROGNAME:   \"edit\"",
           ";= 1: \"Save the changes now?\"",
           ";! 1: \"Save the changes?\"",
           "1:  \"\x8Enderungen speichern?\"",
           ";~ ;= 2: \"Press %E to go on.\"",
           ";~ 2:  \"Weiter mit %E.\"",
           ";= 3: \"File not found.\"",
           "3:  \"Datei nicht gefunden.\"",
           ";? 4: \"Disk full.\"",
           ";? 5+ \"YN\"",
           ";? 5: \"Replace it?\"",
       })},
      {"obsolete lines come back live, for review, when the base has their number again",
       Lines({
           "LANGID:     \"deu\"",
           ";= PROGNAME: \"EDIT\"",
           "PROGNAME:   \"edit\"",
           ";= 1: \"Save the changes now?\"",
           "1:  \"Jetzt speichern?\"",
           ";= 3: \"File not found.\"",
           "3:  \"Datei nicht gefunden.\"",
           ";~ ;= 4: \"No room.\"",
           ";~ 4:  \"Kein Platz.\"",
           ";? 5+ \"YN\"",
           ";? 5: \"Replace it?\"",
       }),
       {},
       Lines({
           "LANGID:     \"deu\"",
           ";= PROGNAME: \"EDIT\"",
           "PROGNAME:   \"edit\"",
           ";= 1: \"Save the changes now?\"",
           "1:  \"Jetzt speichern?\"",
           ";= 3: \"File not found.\"",
           "3:  \"Datei nicht gefunden.\"",
           ";= 4: \"Disk full.\"",
           ";! 4: \"No room.\"",
           "4:  \"Kein Platz.\"",
           ";? 5+ \"YN\"",
           ";? 5: \"Replace it?\"",
       })},
      {"a translation made before the marks is taken as translated",
       Lines({
           "LANGID: \"deu\"",
           "PROGNAME: \"edit\"",
           "1: \"Jetzt speichern?\"",
           "3: \"Datei nicht gefunden.\"",
           "4: \"Platte voll.\"",
           "5+ \"jn\"",
           "5: \"Ersetzen?\"",
       }),
       {},
       Lines({
           "LANGID: \"deu\"",
           ";= PROGNAME: \"EDIT\"",
           "PROGNAME: \"edit\"",
           ";= 1: \"Save the changes now?\"",
           "1: \"Jetzt speichern?\"",
           ";= 3: \"File not found.\"",
           "3: \"Datei nicht gefunden.\"",
           ";= 4: \"Disk full.\"",
           "4: \"Platte voll.\"",
           ";= 5+ \"YN\"",
           "5+ \"jn\"",
           ";= 5: \"Replace it?\"",
           "5: \"Ersetzen?\"",
       })},
      // Runs of spaces, a remark after the value, a comment with a tab, a line ended by CR alone, a
      // last line without line end and bytes after the end-of-file mark: every line that has
      // nothing to change comes out as it went in.
      {"lines with nothing to change stay byte for byte",
       "LANGID:  \"deu\"   ; the language\r\n"
       ";= PROGNAME: \"EDIT\"\r\n"
       "PROGNAME:   \"edit\"\r"
       "; Dateien\tund Texte\r\n"
       ";= 3: \"File not found.\"\r\n"
       "3:     \"Datei nicht \"  \r\n"
       "3:  \"gefunden.\"\r\n"
       ";= 1: \"Save the changes now?\"\r\n"
       "1: \"Jetzt speichern?\"\x1A\r\nafter the mark",
       {},
       "LANGID:  \"deu\"   ; the language\r\n"
       ";= PROGNAME: \"EDIT\"\r\n"
       "PROGNAME:   \"edit\"\r"
       "; Dateien\tund Texte\r\n"
       ";= 3: \"File not found.\"\r\n"
       "3:     \"Datei nicht \"  \r\n"
       "3:  \"gefunden.\"\r\n"
       ";? 4: \"Disk full.\"\r\n"
       ";? 5+ \"YN\"\r\n"
       ";? 5: \"Replace it?\"\r\n"
       ";= 1: \"Save the changes now?\"\r\n"
       "1: \"Jetzt speichern?\"\x1A\r\nafter the mark"},
  };
}

TEST(Update, BringsEachSourceInStepInPlaceAndASecondRunChangesNothing) {
  // The table is built by a call, and the loop keeps that temporary vector alive until it ends.
  for (const UpdateCase& c : UpdateCases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "EN.TXT", kNewBase);
    WriteFile(dir / "DE.TXT", c.source);
    // A file newly created with 0666 under the common umask 022 would have 0644. With 0640 a
    // replacement that forgot to carry the old mode over is noticed.
    ASSERT_EQ(::chmod((dir / "DE.TXT").c_str(), 0640), 0);
    std::vector<std::string> args = {"update", "--reference", "EN.TXT", "DE.TXT"};
    // The row's options land behind the operand DE.TXT, so this also shows that options are
    // accepted after a source.
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = Mivota(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_BYTES(ReadFile(dir / "DE.TXT").value_or(""), c.updated);
    EXPECT_EQ(ModeOf(dir / "DE.TXT") & 0777, 0640u);
    // The listing shows that the replacement leaves neither a backup nor a temporary file beside
    // the source.
    EXPECT_EQ(ListDir(dir.path()), Names({"DE.TXT", "EN.TXT"}));

    // This trace is added to the row's name and holds until the end of the loop body, so it covers
    // the dry run as well.
    SCOPED_TRACE("a second run");
    // The second run reads what the first one wrote. If update did not recognise its own marks,
    // new strings would be added twice or ;~ and ;! lines would pile up.
    const RunResult again = Mivota(dir, args);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out + again.err, "");
    EXPECT_BYTES(ReadFile(dir / "DE.TXT").value_or(""), c.updated);
    // With nothing to change a dry run prints nothing and exits 0. The next test has the other
    // half, where pending changes make the status 1.
    args.push_back("--dry-run");
    const RunResult dry = Mivota(dir, args);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out + dry.err, "");
  }
}

TEST(Update, DryRunPrintsAUnifiedDiffThatPatchAppliesAndChangesNothing) {
  // This row has all kinds of diff line at once: kept lines, replaced marks, lines made obsolete
  // and lines added at the end.
  const UpdateCase c = UpdateCases()[3];
  TempDir dir;
  WriteFile(dir / "EN.TXT", kNewBase);
  WriteFile(dir / "DE.TXT", c.source);
  const RunResult run = Mivota(dir, {"update", "--dry-run", "-r", "EN.TXT", "DE.TXT"});
  // As with diff, status 1 means that there are differences; the empty standard error tells it
  // from a failure, which also exits 1.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  // The hunk header can be checked by counting: 6 kept and 3 removed lines make the 9 of the old
  // source, 6 kept and 7 added the 13 of the new one. The header lines end in LF alone, while the
  // source lines keep their CR LF, so the diff has mixed line ends.
  EXPECT_BYTES(run.out,
               "--- DE.TXT\n"
               "+++ DE.TXT\n"
               "@@ -1,9 +1,13 @@\n"
               " LANGID:     \"deu\"\r\n"
               " ;= PROGNAME: \"EDIT\"\r\n"
               " PROGNAME:   \"edit\"\r\n"
               "-;= 1: \"Save the changes?\"\r\n"
               "+;= 1: \"Save the changes now?\"\r\n"
               "+;! 1: \"Save the changes?\"\r\n"
               " 1:  \"\x8Enderungen speichern?\"\r\n"
               "-;= 2: \"Press %E to go on.\"\r\n"
               "-2:  \"Weiter mit %E.\"\r\n"
               "+;~ ;= 2: \"Press %E to go on.\"\r\n"
               "+;~ 2:  \"Weiter mit %E.\"\r\n"
               " ;= 3: \"File not found.\"\r\n"
               " 3:  \"Datei nicht gefunden.\"\r\n"
               "+;? 4: \"Disk full.\"\r\n"
               "+;? 5+ \"YN\"\r\n"
               "+;? 5: \"Replace it?\"\r\n");
  // These two checks must come before DIFF is written into the same directory and before patch
  // changes DE.TXT.
  EXPECT_BYTES(ReadFile(dir / "DE.TXT").value_or(""), c.source);
  EXPECT_EQ(ListDir(dir.path()), Names({"DE.TXT", "EN.TXT"}));

  // The diff of a source on standard input names it "-".
  const RunResult piped = Mivota(dir, {"update", "--dry-run", "-r", "EN.TXT", "-"}, c.source);
  EXPECT_EQ(piped.status, 1);
  // Cutting at the first @@ leaves the two header lines; the hunk was compared in full above.
  EXPECT_BYTES(piped.out.substr(0, piped.out.find("@@")), "--- -\n+++ -\n");

  // Skipping returns from the test at once, so the part that needs patch comes last and the
  // expectations above have run on any machine.
  if (::access("/usr/bin/patch", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/patch to apply it";
  WriteFile(dir / "DIFF", run.out);
  RunOptions patch;
  // With --binary GNU patch does not strip the CR from line ends, which the byte comparison below
  // needs. The file to patch is named here, so the headers do not matter yet.
  patch.argv = {"/usr/bin/patch", "--quiet", "--binary", "DE.TXT", "DIFF"};
  patch.cwd = dir.path();
  const RunResult applied = test::Run(patch);
  ASSERT_EQ(applied.status, 0) << applied.out << applied.err;
  // The patched file must equal what update itself would have written, which ties the dry run to
  // the real one.
  EXPECT_BYTES(ReadFile(dir / "DE.TXT").value_or(""), c.updated);
}

// A name that holds a line feed is quoted in the headers, as diff quotes it: patch, which takes
// the name from them, changes that file and no other, and a terminal is shown no forged line.
TEST(Update, DryRunQuotesANameThatWouldForgeTheHeaders) {
  const UpdateCase c = UpdateCases()[3];
  // Written out raw after "--- ", this name would end the header after A and go on with lines that
  // read as headers for VICTIM.TXT.
  const std::string name = "A\n+++ VICTIM.TXT\n--- VICTIM.TXT\n+++ VICTIM.TXT";
  // In these bytes each line feed is a backslash and an n, and the whole stands in double quotes,
  // so each header stays on one line.
  const std::string quoted = "\"A\\n+++ VICTIM.TXT\\n--- VICTIM.TXT\\n+++ VICTIM.TXT\"";
  TempDir dir;
  WriteFile(dir / "EN.TXT", kNewBase);
  WriteFile(dir / name, c.source);
  // The other file has the same contents as the one updated. A hunk sent to it would therefore
  // apply without complaint, and just the last check of this test would tell.
  WriteFile(dir / "VICTIM.TXT", c.source);
  const RunResult run = Mivota(dir, {"update", "--dry-run", "-r", "EN.TXT", name});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  // The search for @@ is safe to cut on, as the name holds none.
  EXPECT_BYTES(run.out.substr(0, run.out.find("@@")), "--- " + quoted + "\n+++ " + quoted + "\n");

  if (::access("/usr/bin/patch", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/patch to apply it";
  WriteFile(dir / "DIFF", run.out);
  RunOptions patch;
  // No file operand this time: patch has to take the name from the headers and undo the quoting.
  // -p0 keeps that name whole, without stripping leading directories.
  patch.argv = {"/usr/bin/patch", "--quiet", "--binary", "-p0", "-i", "DIFF"};
  patch.cwd = dir.path();
  const RunResult applied = test::Run(patch);
  ASSERT_EQ(applied.status, 0) << applied.out << applied.err;
  EXPECT_BYTES(ReadFile(dir / name).value_or(""), c.updated);
  EXPECT_BYTES(ReadFile(dir / "VICTIM.TXT").value_or(""), c.source);
}

TEST(Update, EachSourceIsReplacedAllOrNothingOnItsOwn) {
  const UpdateCase c = UpdateCases()[0];
  TempDir dir;
  WriteFile(dir / "EN.TXT", kNewBase);
  WriteFile(dir / "A.TXT", c.source);
  const std::string bad = c.source + "9: \"%x\"\r\n";
  WriteFile(dir / "B.TXT", bad);
  WriteFile(dir / "C.TXT", c.source);
  // A good source stands on either side of the two that fail. C.TXT shows that the run goes on
  // after a failure, A.TXT that a later failure does not take back an update already made.
  const RunResult run =
      Mivota(dir, {"update", "-r", "EN.TXT", "A.TXT", "B.TXT", "MISSING.TXT", "C.TXT"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // The messages come in the order of the operands. A fault inside a source gives file, line and
  // column; a file that cannot be opened gives the program's name first.
  EXPECT_BYTES(run.err,
               "B.TXT:9:5: error: unknown placeholder '%x': the placeholders are %E, %L, %N, %R, "
               "%S, %Y\n"
               "mivota: MISSING.TXT: cannot open: No such file or directory\n");
  EXPECT_BYTES(ReadFile(dir / "A.TXT").value_or(""), c.updated);
  EXPECT_BYTES(ReadFile(dir / "B.TXT").value_or(""), bad);
  EXPECT_BYTES(ReadFile(dir / "C.TXT").value_or(""), c.updated);
  // MISSING.TXT must not have been created, nor anything left from the attempt on B.TXT.
  EXPECT_EQ(ListDir(dir.path()), Names({"A.TXT", "B.TXT", "C.TXT", "EN.TXT"}));
}

TEST(Update, ReplacesTheFileThatALinkLeadsTo) {
  const UpdateCase c = UpdateCases()[0];
  TempDir dir;
  WriteFile(dir / "EN.TXT", kNewBase);
  ASSERT_EQ(::mkdir((dir / "lang").c_str(), 0777), 0);
  WriteFile(dir / "lang/DE.TXT", c.source);
  // The target of a relative link is resolved from the directory of the link, here the temporary
  // directory itself.
  ASSERT_EQ(::symlink("lang/DE.TXT", (dir / "LINK.TXT").c_str()), 0);
  const RunResult run = Mivota(dir, {"update", "-r", "EN.TXT", "LINK.TXT"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Renaming a new file onto the name LINK.TXT would turn the link into a regular file and leave
  // lang/DE.TXT old. Both halves are checked: the link is still a link, and its target has the new
  // text.
  EXPECT_TRUE(S_ISLNK(ModeOf(dir / "LINK.TXT")));
  EXPECT_BYTES(ReadFile(dir / "lang/DE.TXT").value_or(""), c.updated);
  EXPECT_EQ(ListDir(dir / "lang"), Names{"DE.TXT"});
}

TEST(Update, ARefusedWriteLeavesTheOldSourceIntact) {
  const UpdateCase c = UpdateCases()[0];
  struct Case {
    std::string what;
    // Set by chmod and compared again after the run, as a refused write must not change the mode
    // either.
    mode_t file_mode;
    mode_t dir_mode;  // of the directory lang/ that holds the source
    // Root is not held back by permission bits, so these rows have to run as another user to be
    // refused at all.
    bool unprivileged;
    // In bytes; an empty value sets no limit.
    std::optional<long> file_size_limit;
    std::string err;
  };
  // The first row refuses although the directory would allow a new file to be renamed over the old
  // one, so a read-only source is respected. In the second the file itself is writable, but no new
  // file can be made beside it. In the third the limit is the old source's size: the updated text
  // is longer, so writing it fails on the way. That limit binds root too, hence no other user.
  const Case cases[] = {
      {"a read-only source",
       0444,
       0777,
       true,
       {},
       "mivota: lang/DE.TXT: cannot write: Permission denied\n"},
      {"a directory that takes no new file",
       0666,
       0555,
       true,
       {},
       "mivota: lang/DE.TXT: cannot write: Permission denied\n"},
      {"a file-size limit below the new source", 0644, 0777, false,
       static_cast<long>(c.source.size()), "mivota: lang/DE.TXT: cannot write: File too large\n"},
  };
  // Rows that cannot run are collected, not skipped on the spot, because a skip would return from
  // the test and drop the file-size row, which needs no root.
  std::vector<std::string> skipped;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    if (row.unprivileged && !IsRoot()) {
      skipped.push_back(row.what + ": needs root, to run as another user");
      continue;
    }
    TempDir dir;
    WriteFile(dir / "EN.TXT", kNewBase);
    ASSERT_EQ(::mkdir((dir / "lang").c_str(), 0777), 0);
    WriteFile(dir / "lang/DE.TXT", c.source);
    // The modes are set by chmod after creation, since the umask can take bits from a mode given
    // at creation. The directory comes last, when nothing more has to be put into it.
    ASSERT_EQ(::chmod((dir / "lang/DE.TXT").c_str(), row.file_mode), 0);
    ASSERT_EQ(::chmod((dir / "lang").c_str(), row.dir_mode), 0);
    RunOptions options;
    // The binary is started through Run directly, because the Mivota helper has no way to pass a
    // user or a file-size limit.
    options.argv = {MIVOTA_PATH, "update", "-r", "EN.TXT", "lang/DE.TXT"};
    options.cwd = dir.path();
    options.file_size_limit = row.file_size_limit;
    // A uid other than root's, and not the owner of the files made here, so the permission bits
    // for others decide.
    if (row.unprivileged) options.uid = 65534;
    const RunResult run = test::Run(options);
    // Checked before the status, so that trouble in preparing the run is reported as such and not
    // as a wrong result of update.
    ASSERT_EQ(run.setup_error, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_BYTES(run.err, row.err);
    // The directory is opened up again before its contents are looked at, so that the mode under
    // test does not get in the way of the checks.
    ASSERT_EQ(::chmod((dir / "lang").c_str(), 0777), 0);
    EXPECT_BYTES(ReadFile(dir / "lang/DE.TXT").value_or(""), c.source);
    EXPECT_EQ(ModeOf(dir / "lang/DE.TXT") & 0777, row.file_mode);
    EXPECT_EQ(ListDir(dir / "lang"), Names{"DE.TXT"});
  }
  SkipIfRowsSkipped(skipped);
}

// One source in every state: the fixture of the golden case status/every-state.
const std::string kEveryStateBase = Lines({
    "LANGID: \"eng\"",
    "PROGNAME: \"edit\"",
    "1: \"One\"",
    "2: \"Two\"",
    "3: \"Three\"",
    "4: \"Four\"",
    "5: \"Five, changed\"",
    "6: \"Six\"",
    "7+ \"s\"",
    "7: \"Seven\"",
    "8+ \"e\"",
    "8: \"Eight\"",
    "9: \"Nine\"",
    "10: \"Ten\"",
    "13: \"Thirteen\"",
});
// A character set and its string count as one, by the state that needs the most work. 7+ is
// untranslated and 7 translated, so 7 counts as untranslated; 8+ has a review mark and 8 is
// untranslated, so 8 counts as review. 3 is a mere copy of its mark and stays untranslated, while
// 6 differs from its ;? text and counts as translated, as does 13 without a mark.
const std::string kEveryState = Lines({
    "LANGID: \"deu\"",  "PROGNAME: \"edit\"", ";= 1: \"One\"",  "1: \"Eins\"",
    ";? 2: \"Two\"",    ";? 3: \"Three\"",    "3: \"Three\"",   ";= 4: \"Four, changed\"",
    ";! 4: \"Four\"",   "4: \"Vier\"",        ";= 5: \"Five\"", "5: \"F\x81nf\"",
    ";? 6: \"Six\"",    "6: \"Sechs\"",       ";? 7+ \"S\"",    ";= 7: \"Seven\"",
    "7: \"Sieben\"",    ";= 8+ \"A\"",        ";! 8+ \"E\"",    "8+ \"a\"",
    ";? 8: \"Eight\"",  ";~ 10: \"Zehn\"",    "11: \"Elf\"",    ";~ 12: \"Zw\x94lf\"",
    "13: \"Dreizehn\"",
});

TEST(Status, CountsEveryStateAsATableAndAsJson) {
  TempDir dir;
  WriteFile(dir / "ENGLISH.TXT", kEveryStateBase);
  WriteFile(dir / "GERMAN.TXT", kEveryState);
  // The literal is split after \x8A because a hex escape takes all the hex digits that follow, and
  // the d of "dit" is one.
  WriteFile(dir / "FRENCH.TXT", Lines({"LANGID: \"fr\"",
                                       "PROGNAME: \"\x8A"
                                       "dit\"",
                                       "1: \"Un\""}));
  WriteFile(dir / "DONE.TXT", Lines({"LANGID: \"ita\"", "PROGNAME: \"edit\"", "1: \"Uno\""}));
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string out;
  };
  // Against the base 1, 6 and 13 are translated, 2, 3 and 7 untranslated, 4, 5 and 8 for review, 9
  // and 10 missing: 11 in all. From the marks alone 5 is translated, as no base shows its change,
  // 11 counts too, and nothing can be missing: 5 + 3 + 2 = 10. Percentages are cut, not rounded: 3
  // of 11 is 27.27 and prints 27.2. The byte 8A comes out as two bytes of UTF-8, yet the column
  // counts it as one character.
  const Case cases[] = {
      {"against the base",
       {"status", "--reference", "ENGLISH.TXT", "GERMAN.TXT", "FRENCH.TXT"},
       "SOURCE      OUTPUT    LANGID  TOTAL  TRANSLATED  UNTRANSLATED  REVIEW  OBSOLETE  MISSING  "
       "PERCENT\n"
       "GERMAN.TXT  EDIT.DEU  DEU        11           3             3       3         2        2  "
       "   27.2\n"
       "FRENCH.TXT  \xC3\xA8"
       "DIT.FR   FR         11           1             0       0         0       10  "
       "    9.0\n"},
      {"from the marks alone",
       {"status", "GERMAN.TXT", "DONE.TXT"},
       "SOURCE      OUTPUT    LANGID  TOTAL  TRANSLATED  UNTRANSLATED  REVIEW  OBSOLETE  MISSING  "
       "PERCENT\n"
       "GERMAN.TXT  EDIT.DEU  DEU        10           5             3       2         2        0  "
       "   50.0\n"
       "DONE.TXT    EDIT.ITA  ITA         1           1             0       0         0        0  "
       "  100.0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run = Mivota(dir, c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_BYTES(run.out, c.out);
  }

  // Here DONE.TXT is measured against the base: 1 of 11 and 10 missing, where the table from the
  // marks alone gave it 100 percent of its own single string.
  const RunResult run =
      Mivota(dir, {"status", "-r", "ENGLISH.TXT", "--format=json", "GERMAN.TXT", "DONE.TXT"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The ordered variant keeps members as they were parsed; plain nlohmann::json would sort them by
  // name and hide a change of order.
  const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(R"({"sources": [
      {"file": "GERMAN.TXT", "output": "EDIT.DEU", "langid": "DEU", "total": 11,
       "translated": 3, "untranslated": 3, "review": 3, "obsolete": 2, "missing": 2,
       "percent": 27.2},
      {"file": "DONE.TXT", "output": "EDIT.ITA", "langid": "ITA", "total": 11,
       "translated": 1, "untranslated": 0, "review": 0, "obsolete": 0, "missing": 10,
       "percent": 9.0}]})");
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(run.out);
  EXPECT_EQ(json, expected) << run.out;
  // The members in their order, the percentage a number.
  EXPECT_EQ(json.dump(), expected.dump());
  // An integer and a float of the same value compare equal in this library, so the type is asked
  // for separately.
  EXPECT_TRUE(json["sources"][0]["percent"].is_number_float());
}

TEST(Status, ASourceThatCannotBeReadFailsTheRunAndTheOthersAreCounted) {
  TempDir dir;
  WriteFile(dir / "ENGLISH.TXT", kEveryStateBase);
  WriteFile(dir / "GERMAN.TXT", kEveryState);
  WriteFile(dir / "BAD.TXT", Lines({"LANGID: \"x\"", " \"x\""}));
  // The readable source comes last, so it is counted just when the run goes on past both failures.
  const RunResult run = Mivota(dir, {"status", "--format", "json", "-r", "ENGLISH.TXT", "BAD.TXT",
                                     "GONE.TXT", "GERMAN.TXT"});
  EXPECT_EQ(run.status, 1);
  EXPECT_BYTES(run.err,
               "BAD.TXT:2:1: error: unrecognised tag '': neither a keyword nor a string number\n"
               "mivota: GONE.TXT: cannot open: No such file or directory\n");
  // The output must still parse as a whole although the status is 1: the failed sources are left
  // out of the list and reported on standard error.
  const nlohmann::json json = nlohmann::json::parse(run.out);
  // An assertion and not an expectation, since the next line takes the first element.
  ASSERT_EQ(json["sources"].size(), 1u) << run.out;
  EXPECT_EQ(json["sources"][0]["file"], "GERMAN.TXT");

  // A base that cannot be opened ends the run with no report at all, unlike a source, because
  // there is nothing to count against.
  const RunResult no_base = Mivota(dir, {"status", "-r", "GONE.TXT", "GERMAN.TXT"});
  EXPECT_EQ(no_base.status, 1);
  EXPECT_EQ(no_base.out, "");
  EXPECT_BYTES(no_base.err, "mivota: GONE.TXT: cannot open: No such file or directory\n");
}

// The way of a translation: init, translate, the base changes, update, status, mivotac. At every
// step the marked source compiles to the bytes of its live lines alone.
TEST(Workflow, FromInitToTheLanguageFileTheMarksCompileToNothing) {
  TempDir dir;
  // Compiles the text in a directory of its own, so the result never overwrites the EDIT.DEU under
  // test. A missing result comes back as "no EDIT.DEU", which cannot equal the empty string that
  // the caller below uses for a missing file.
  const auto compiled = [&](const std::string& name, const std::string& source) {
    TempDir alone;
    WriteFile(alone / "SOURCE.TXT", source);
    const RunResult run = RunMivotac(alone.path(), {"SOURCE.TXT"});
    EXPECT_EQ(run.status, 0) << run.out;
    return ReadFile(alone / name).value_or("no " + name);
  };
  // Reads GERMAN.TXT afresh at each call, so it judges the source as the latest step left it.
  const auto expect_compiles_as_live_lines = [&](const std::string& step) {
    SCOPED_TRACE(step);
    const std::string source = ReadFile(dir / "GERMAN.TXT").value_or("");
    // Without marks both sides of the comparison would be the same source, and the check below
    // would prove nothing.
    EXPECT_NE(source, LiveLines(source)) << "the source has no marks";
    const RunResult run = RunMivotac(dir.path(), {"GERMAN.TXT"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_BYTES(ReadFile(dir / "EDIT.DEU").value_or(""), compiled("EDIT.DEU", LiveLines(source)));
  };
  WriteFile(dir / "ENGLISH.TXT", kBase);
  // As the base is given by name, init writes it into the first line of GERMAN.TXT; the update
  // further down has no --reference and relies on that line.
  RunResult run =
      Mivota(dir, {"init", "-r", "ENGLISH.TXT", "-l", "deu", "--fill", "-o", "GERMAN.TXT"});
  ASSERT_EQ(run.status, 0) << run.err;
  expect_compiles_as_live_lines("init --fill");
  // Filled, the new source compiles to the base's texts.
  EXPECT_EQ(compiled("EDIT.DEU", ReadFile(dir / "GERMAN.TXT").value_or("")),
            compiled("EDIT.DEU",
                     Lines({"LANGID: \"deu\"", "PROGNAME: \"edit\"", "1: \"Save the changes?\"",
                            "2: \"Press %e to go on.\"", "3: \"File not found.\""})));

  // The translator translates two strings.
  std::string german = ReadFile(dir / "GERMAN.TXT").value_or("");
  // The two spaces after the colon matter: the marks have one, as in ;? 1: "Save the changes?", so
  // the search finds the live line and leaves the mark as it was.
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"1:  \"Save the changes?\"", "1:  \"Speichern?\""},
        {"3:  \"File not found.\"", "3:  \"Datei fehlt.\""}}) {
    ASSERT_NE(german.find(from), std::string::npos) << from;
    german.replace(german.find(from), from.size(), to);
  }
  WriteFile(dir / "GERMAN.TXT", german);
  expect_compiles_as_live_lines("translated");
  // Strings 1 and 3 are still marked ;? at this point but no longer equal their marks, which is
  // enough to count as translated. String 2, still the filled copy, does not count.
  run = Mivota(dir, {"status", "-r", "ENGLISH.TXT", "--format", "json", "GERMAN.TXT"});
  EXPECT_EQ(nlohmann::json::parse(run.out)["sources"][0]["translated"], 2) << run.out;

  // The base changes; update marks what the translator must look at, in the base that the
  // translation names.
  WriteFile(dir / "ENGLISH.TXT", kNewBase);
  run = Mivota(dir, {"update", "--fill", "GERMAN.TXT"});
  ASSERT_EQ(run.status, 0) << run.err;
  expect_compiles_as_live_lines("update --fill");
  // String 1 was translated and its base text changed, so it gets both ;= and ;!. String 3 was
  // translated and its text stayed, so its ;? becomes ;=. String 2 is gone from the base, and its
  // mark and copy are both kept behind ;~. The new 4, 5+ and 5 come with copies because of --fill.
  EXPECT_BYTES(ReadFile(dir / "GERMAN.TXT").value_or(""), Lines({
                                                              "; base: ENGLISH.TXT",
                                                              "; EDIT, the English texts.",
                                                              "LANGID:     \"deu\"",
                                                              ";? PROGNAME: \"EDIT\"",
                                                              "PROGNAME:   \"edit\"",
                                                              "",
                                                              ";= 1: \"Save the changes now?\"",
                                                              ";! 1: \"Save the changes?\"",
                                                              "1:  \"Speichern?\"",
                                                              ";~ ;? 2: \"Press %E to go on.\"",
                                                              ";~ 2:  \"Press %e to go on.\"",
                                                              ";= 3: \"File not found.\"",
                                                              "3:  \"Datei fehlt.\"",
                                                              ";? 4: \"Disk full.\"",
                                                              "4:  \"Disk full.\"",
                                                              ";? 5+ \"YN\"",
                                                              "5+  \"yn\"",
                                                              ";? 5: \"Replace it?\"",
                                                              "5:  \"Replace it?\"",
                                                          }));
  run = Mivota(dir, {"status", "-r", "ENGLISH.TXT", "GERMAN.TXT"});
  // The four strings of the new base: 3 is translated, 4 and 5 are filled copies, 1 waits for
  // review, which makes 1 of 4 or 25.0. The obsolete string 2 is counted apart and is not in the
  // total.
  EXPECT_BYTES(run.out,
               "SOURCE      OUTPUT    LANGID  TOTAL  TRANSLATED  UNTRANSLATED  REVIEW  OBSOLETE  "
               "MISSING  PERCENT\n"
               "GERMAN.TXT  EDIT.DEU  DEU         4           1             2       1         1  "
               "      0     25.0\n");
  // Even with warnings treated as errors, check accepts a source that still has a review mark,
  // untranslated copies and obsolete lines.
  run = Mivota(dir, {"check", "--werror", "-r", "ENGLISH.TXT", "GERMAN.TXT"});
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST(WorkflowCommands, UsageErrors) {
  struct Case {
    // The subcommand must come first, as the expected message is built from it.
    std::vector<std::string> args;
    std::string text;
  };
  // Two rows turn on what "-" is used for. As base and source at once it is refused even with
  // --dry-run, since the input can be read once; as the source alone it is refused just because
  // there is no file to replace.
  const Case cases[] = {
      {{"init", "--langid", "deu"}, "no --reference BASE given"},
      {{"init", "-r", "EN.TXT"}, "no --langid ID given"},
      {{"init", "-r", "EN.TXT", "-l", "deu", "DE.TXT"}, "unexpected operand 'DE.TXT'"},
      {{"init", "-r", "EN.TXT", "-l", "deu", "-o", "dir/"}, "--output needs a file name"},
      {{"update", "-r", "EN.TXT"}, "no SOURCE given"},
      {{"update", "-r", "-", "--dry-run", "-"}, "standard input ('-') can be read once only"},
      {{"update", "-r", "EN.TXT", "-"},
       "standard input ('-') cannot be updated in place (--dry-run shows what would change)"},
      {{"status"}, "no SOURCE given"},
      {{"status", "--format", "xml", "DE.TXT"}, "unknown format 'xml' (text or json)"},
      {{"status", "-", "-"}, "standard input ('-') can be read once only"},
  };
  // The directory stays empty, so EN.TXT and DE.TXT do not exist. The usage error must be found
  // before a file is opened, or the status would be 1 with a message about opening.
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.text);
    const RunResult run = Mivota(dir, c.args);
    // Status 2 sets wrong usage apart from the 1 of a failed file or a pending difference.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "mivota " + c.args.front() + ": " + c.text + "\nTry 'mivota " +
                           c.args.front() + " --help' for more information.\n");
  }
  // One directory serves all rows, so a single look at the end shows that none of them, the ones
  // with -o included, created a file.
  EXPECT_EQ(ListDir(dir.path()), Names{});
}

}  // namespace
}  // namespace mivota::test
