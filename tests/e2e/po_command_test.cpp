// mivota po export and po import end to end: the files they write, the reports of what they
// refuse (then nothing is written), the command group and its usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/exchange/exchange_test_util.h"
#include "tests/support/run.h"
#include "tools/workflow/workflow.h"

namespace mivota::test {
namespace {

using exchange::Example;

// The arguments come by value, so the group name can be put in front without touching the caller's
// list; callers therefore pass what follows "po", such as {"import", "de.po"}. `stdin_bytes` is
// handed to the run as its standard input, for the cases that name "-" or /dev/stdin.
RunResult RunPo(const std::string& cwd, std::vector<std::string> args,
                const std::string& stdin_bytes = "") {
  args.insert(args.begin(), "po");
  return RunMivota(cwd, args, stdin_bytes);
}

// A directory with the base and the German translation of the examples.
class Examples {
 public:
  // Both examples are written afresh for each object, so a test may overwrite them without
  // affecting the next. FRENCH.TXT is not among them: a test that exports it has to write it
  // first.
  Examples() {
    for (const char* name : {"ENGLISH.TXT", "GERMAN.TXT"}) WriteFile(dir_ / name, Example(name));
  }
  // The reference is valid as long as this object lives, so keep the object in a variable while
  // its files are used.
  const TempDir& dir() const { return dir_; }
  std::string path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

// The language file `output` that mivotac writes of `source`.
std::string CompiledByMivotac(const std::string& source, const std::string& output) {
  // The compile gets a directory of its own, so the result cannot be a file that the test itself
  // made. The compiler picks the output name from the source's fields, not from SOURCE.TXT, so the
  // caller must know it: GERMAN.TXT gives EDIT.DEU.
  TempDir dir;
  WriteFile(dir / "SOURCE.TXT", source);
  const RunResult run = RunMivotac(dir.path(), {"SOURCE.TXT"});
  EXPECT_EQ(run.status, 0) << run.out;
  // A missing file becomes a visible text instead of an empty one, so a comparison that fails on
  // it says why.
  return ReadFile(dir / output).value_or("(none)");
}

// A round trip through files, then the same steps through standard output. The runs deliberately
// vary how the base is given (--reference X, --reference=X, -r X, -rX) and whether it stands
// before or after the file, so each spelling is covered once or more.
TEST(PoCommand, ExportsAndImportsATranslationThatCompilesAsBefore) {
  Examples files;
  const RunResult exported =
      RunPo(files.path(), {"export", "--reference", "ENGLISH.TXT", "GERMAN.TXT", "-o", "de.po"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, "");
  EXPECT_EQ(exported.err, "");
  const std::string po = ReadFile(files.dir() / "de.po").value_or("");
  // The PO file holds a backslash and an n inside the quotes, then the closing quote and a real
  // line feed; hence the two levels of escaping here.
  EXPECT_NE(po.find("\"X-Mivota-LangId: deu\\n\"\n"), std::string::npos) << po;
  // The number is the line of the entry in ENGLISH.TXT, so adding or removing a line above that
  // entry in the example means changing it here. The context is the key with its colon.
  EXPECT_NE(po.find("#: ENGLISH.TXT:22\nmsgctxt \"1:\"\n"), std::string::npos) << po;
  // The same bytes on standard output.
  EXPECT_BYTES(RunPo(files.path(), {"export", "-rENGLISH.TXT", "GERMAN.TXT"}).out, po);

  const RunResult imported =
      RunPo(files.path(), {"import", "de.po", "--reference=ENGLISH.TXT", "-o", "NEW.TXT"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "");
  EXPECT_EQ(imported.err, "");
  const std::string source = ReadFile(files.dir() / "NEW.TXT").value_or("");
  // A new source names its base first, as init writes it.
  EXPECT_TRUE(source.starts_with(
      "; base: ENGLISH.TXT\r\n; EDIT, ein kleiner Texteditor: die deutschen Texte.\r\n"))
      << source;
  // The compiled files are compared, not the sources: the imported source has a "; base:" line
  // that GERMAN.TXT need not have, while the bytes the compiler makes of both must agree.
  EXPECT_BYTES(CompiledByMivotac(source, "EDIT.DEU"),
               CompiledByMivotac(Example("GERMAN.TXT"), "EDIT.DEU"));
  // Without -o the source goes to standard output, and must equal NEW.TXT down to the "; base:"
  // line.
  EXPECT_BYTES(RunPo(files.path(), {"import", "-r", "ENGLISH.TXT", "de.po"}).out, source);

  // A template, and a translation begun from it.
  const RunResult pot = RunPo(files.path(), {"export", "-r", "ENGLISH.TXT", "-o", "edit.pot"});
  EXPECT_EQ(pot.status, 0) << pot.err;
  // No base is given here, so the result starts directly with its LANGID: line, unlike the import
  // above. The language comes from --langid and the program name from the template.
  const RunResult begun = RunPo(files.path(), {"import", "--langid", "fra", "edit.pot"});
  EXPECT_EQ(begun.status, 0) << begun.err;
  EXPECT_TRUE(begun.out.starts_with("LANGID: \"fra\"\r\nPROGNAME: \"edit\"\r\n")) << begun.out;
}

// Each example, exported against the English base and imported again with and without it,
// compiles with mivotac to its very language file.
TEST(PoCommand, TheExamplesComeBackThroughTheCommands) {
  // `output` is the name the compiler gives the language file of `source`; CompiledByMivotac looks
  // for exactly that name.
  const struct {
    const char* source;
    const char* output;
  } examples[] = {
      {"ENGLISH.TXT", "EDIT.ENG"}, {"GERMAN.TXT", "EDIT.DEU"}, {"FRENCH.TXT", "EDIT.FRA"}};
  for (const auto& example : examples) {
    SCOPED_TRACE(example.source);
    Examples files;
    // This adds FRENCH.TXT, which Examples does not write; for the other two rows it writes the
    // same bytes again.
    WriteFile(files.dir() / example.source, Example(example.source));
    // An assertion that ends the test, as both imports below read x.po.
    ASSERT_EQ(
        RunPo(files.path(), {"export", "-r", "ENGLISH.TXT", example.source, "-o", "x.po"}).status,
        0);
    const std::string expected = CompiledByMivotac(Example(example.source), example.output);
    // The first pass imports without a base, the second with one. Both use the same directory, so
    // in the second pass -o names the BACK.TXT that the first has written.
    for (const std::vector<std::string>& base :
         {std::vector<std::string>{}, std::vector<std::string>{"-r", "ENGLISH.TXT"}}) {
      std::vector<std::string> args = {"import", "x.po", "-o", "BACK.TXT"};
      args.insert(args.end(), base.begin(), base.end());
      const RunResult imported = RunPo(files.path(), args);
      // `output` is a char pointer, so one side is made a std::string to compare the text and not
      // the addresses. Without a base the English import is accepted, as there is no base file
      // known that its output could replace.
      if (example.output == std::string("EDIT.ENG") && !base.empty()) {
        // The base's own language next to the base would replace the base's file.
        EXPECT_EQ(imported.status, 1);
        EXPECT_EQ(imported.err,
                  "x.po: error: the header: the output name 'EDIT.ENG' is the base's: compiling "
                  "the translation would overwrite the base language's file\n");
        // A refused import has made no source to compile.
        continue;
      }
      ASSERT_EQ(imported.status, 0) << imported.err;
      EXPECT_BYTES(
          CompiledByMivotac(ReadFile(files.dir() / "BACK.TXT").value_or(""), example.output),
          expected);
    }
  }
}

// A PO file that no one changed, imported onto the source it was exported from, leaves a source
// in step with its base byte for byte, and makes of another what mivota update makes of it.
TEST(PoCommand, AnImportOfNoEditOntoItsSourceChangesNothingItNeedNot) {
  Examples files;
  const RunResult exported =
      RunPo(files.path(), {"export", "-r", "ENGLISH.TXT", "GERMAN.TXT", "-o", "de.po"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const RunResult imported =
      RunPo(files.path(), {"import", "de.po", "-r", "ENGLISH.TXT", "-o", "GERMAN.TXT"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  // The first import may change GERMAN.TXT, so its result is kept as the reference for the second
  // round.
  const std::string once = ReadFile(files.dir() / "GERMAN.TXT").value_or("");
  std::string updated;
  // The expected bytes come from calling the update code directly on the unchanged examples; a
  // false return value is the success that leaves its result in `updated`.
  ASSERT_FALSE(workflow::Update(Example("ENGLISH.TXT"), Example("GERMAN.TXT"), {}, updated));
  EXPECT_BYTES(once, updated);
  // The export is repeated because GERMAN.TXT may have changed since de.po was written. From here
  // on the source is in step with its base, so another export and import must give back the bytes
  // in `once`.
  ASSERT_EQ(
      RunPo(files.path(), {"export", "-r", "ENGLISH.TXT", "GERMAN.TXT", "-o", "de.po"}).status, 0);
  ASSERT_EQ(
      RunPo(files.path(), {"import", "de.po", "-r", "ENGLISH.TXT", "-o", "GERMAN.TXT"}).status, 0);
  EXPECT_BYTES(ReadFile(files.dir() / "GERMAN.TXT").value_or(""), once);
}

TEST(PoCommand, ReadsStandardInput) {
  Examples files;
  const std::string po = RunPo(files.path(), {"export", "-r", "ENGLISH.TXT", "GERMAN.TXT"}).out;
  // The name "-" and the path /dev/stdin must lead to the same source, though the second is given
  // like any other file name.
  const RunResult imported = RunPo(files.path(), {"import", "-"}, po);
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_BYTES(imported.out, RunPo(files.path(), {"import", "/dev/stdin"}, po).out);
  // Here it is the base that comes from standard input, while the translation is still read from
  // its file.
  const RunResult from_stdin =
      RunPo(files.path(), {"export", "-r", "-", "GERMAN.TXT"}, Example("ENGLISH.TXT"));
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
  // The base read from standard input has no name to refer to.
  EXPECT_EQ(from_stdin.out.find("#: "), std::string::npos);
}

// What is refused is reported in full, and no file is written: one that was there keeps its
// bytes.
TEST(PoCommand, WritesNothingForWhatItRefuses) {
  struct Case {
    std::vector<std::string> args;
    std::string po;  // de.po, when given
    std::string err;
  };
  const Case cases[] = {
      {{"import", "de.po", "-o", "OUT"},
       "msgid \"\"\nmsgstr \"\"\n\"X-Mivota-LangId: deu\\n\"\n\n"
       "msgctxt \"YESDEF:\"\nmsgid \"Y\"\nmsgstr \"Ja\"\n\n"
       "msgctxt \"2:\"\nmsgid \"a\"\nmsgstr \"\xE2\x82\xAC\"\n",
       "de.po:7:1: error: entry \"YESDEF:\": msgstr: 'Ja' is 2 bytes, and YesDef takes exactly "
       "one\n"
       "de.po:11:1: error: entry \"2:\": msgstr: '\xE2\x82\xAC' (U+20AC) has no code page 437 "
       "byte\n"},
      {{"import", "de.po", "-o", "OUT"},
       "msgctxt \"1:\"\nmsgid \"a\"\nmsgstr \"b\"\n",
       "de.po: error: the header: no X-Mivota-LangId or Language names the language: give it "
       "with --langid\n"},
      {{"import", "de.po", "-o", "OUT"},
       "msgid \"a\nmsgstr \"b\"\n",
       "de.po:1:7: error: unterminated string\n"},
      {{"import", "de.po", "-r", "BAD.TXT", "-o", "OUT"},
       "msgid \"\"\nmsgstr \"\"\n\"X-Mivota-LangId: deu\\n\"\n",
       "BAD.TXT:1:5: error: unknown placeholder '%x': the placeholders are %E, %L, %N, %R, %S, "
       "%Y\n"},
      {{"import", "missing.po", "-o", "OUT"},
       "",
       "mivota: missing.po: cannot open: No such file or directory\n"},
      {{"export", "-r", "BAD.TXT", "ENGLISH.TXT", "-o", "OUT"},
       "",
       "BAD.TXT:1:5: error: unknown placeholder '%x': the placeholders are %E, %L, %N, %R, %S, "
       "%Y\n"},
      {{"export", "-r", "ENGLISH.TXT", "BAD.TXT", "-o", "OUT"},
       "",
       "BAD.TXT:1:5: error: unknown placeholder '%x': the placeholders are %E, %L, %N, %R, %S, "
       "%Y\n"},
      {{"export", "-r", "ENGLISH.TXT", "missing.TXT", "-o", "OUT"},
       "",
       "mivota: missing.TXT: cannot open: No such file or directory\n"},
      {{"import", "de.po", "-r", "ENGLISH.TXT", "-o", "ENGLISH.TXT"},
       "msgid \"\"\nmsgstr \"\"\n\"X-Mivota-LangId: deu\\n\"\n",
       "ENGLISH.TXT: error: is the base language: the translation would replace it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Examples files;
    WriteFile(files.dir() / "BAD.TXT", "1: \"%x\"\r\n");
    // OUT exists before the run, so a file that was emptied, replaced or removed shows up in the
    // check below.
    WriteFile(files.dir() / "OUT", "old");
    // Rows without PO text leave de.po out; they read another file or name one that does not
    // exist.
    if (!c.po.empty()) WriteFile(files.dir() / "de.po", c.po);
    const RunResult run = RunPo(files.path(), c.args);
    // Refused content gives status 1; bad usage gives 2, as the last test of this file checks.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_BYTES(run.err, c.err);
    EXPECT_EQ(ReadFile(files.dir() / "OUT"), "old");
    // This matters most for the last row, where -o names the base itself.
    EXPECT_EQ(ReadFile(files.dir() / "ENGLISH.TXT"), Example("ENGLISH.TXT"));
  }
}

// The output name of the source made is judged as init and mivotac judge it, before anything is
// written: none that leaves the directory, names a hidden file or replaces the base's file.
TEST(PoCommand, RefusesTheOutputNamesThatTheOtherCommandsRefuse) {
  // `fields` has to end with a line feed: the one added after it then makes the blank line that
  // separates the header from the entry. Without it the entry would follow the header directly.
  const auto po = [](const std::string& fields) {
    return "msgid \"\"\nmsgstr \"\"\n" + fields + "\nmsgctxt \"1:\"\nmsgid \"a\"\nmsgstr \"b\"\n";
  };
  const std::string deu = "\"X-Mivota-LangId: deu\\n\"\n";
  struct Case {
    std::vector<std::string> options;
    std::string fields;  // of the header
    std::string err;
  };
  // The name judged is the program name, a dot and the language, in capitals: "../../x" and "deu"
  // give ../../X.DEU, and ".." gives ...DEU. The report blames --langid when the option brings in
  // the fault, but the header when the program name does, even with --langid given. The last two
  // rows have no program name in the header, so EDIT comes from the base; in the last, --langid
  // eng outweighs the header's deu.
  const Case cases[] = {
      {{},
       deu + "\"X-Mivota-ProgName: ../../x\\n\"\n",
       "de.po: error: the header: the output name '../../X.DEU' holds a '/', so mivotac would "
       "refuse to write the file\n"},
      {{},
       deu + "\"X-Mivota-ProgName: .hid\\n\"\n",
       "de.po: error: the header: the output name '.HID.DEU' begins with '.', a hidden file, so "
       "mivotac would refuse to write the file\n"},
      {{},
       deu + "\"X-Mivota-ProgName: ..\\n\"\n",
       "de.po: error: the header: the output name '...DEU' begins with '.', a hidden file, so "
       "mivotac would refuse to write the file\n"},
      {{},
       deu + "\"X-Mivota-ProgName: \\n\"\n",
       "de.po: error: the header: the output name '.DEU' begins with '.', as the program name is "
       "empty, so mivotac would refuse to write the file\n"},
      {{},
       "\"X-Mivota-LangId: d/u\\n\"\n\"X-Mivota-ProgName: edit\\n\"\n",
       "de.po: error: the header: the output name 'EDIT.D/U' holds a '/', so mivotac would "
       "refuse to write the file\n"},
      {{"--langid", "../"},
       "\"X-Mivota-ProgName: edit\\n\"\n",
       "mivota po import: error: --langid: the output name 'EDIT.../' holds a '/', so mivotac "
       "would refuse to write the file\n"},
      {{"--langid", "deu"},
       "\"X-Mivota-ProgName: ../x\\n\"\n",
       "de.po: error: the header: the output name '../X.DEU' holds a '/', so mivotac would "
       "refuse to write the file\n"},
      {{"-r", "ENGLISH.TXT"},
       "\"X-Mivota-LangId: eng\\n\"\n",
       "de.po: error: the header: the output name 'EDIT.ENG' is the base's: compiling the "
       "translation would overwrite the base language's file\n"},
      {{"-r", "ENGLISH.TXT", "--langid", "eng"},
       deu,
       "mivota po import: error: --langid: the output name 'EDIT.ENG' is the base's: compiling "
       "the translation would overwrite the base language's file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields + testing::PrintToString(c.options));
    // The refusal must be the same whether the source would go to a file or to standard output, so
    // each row runs both ways.
    for (const bool to_file : {true, false}) {
      Examples files;
      WriteFile(files.dir() / "OUT", "old");
      WriteFile(files.dir() / "de.po", po(c.fields));
      std::vector<std::string> args = {"import", "de.po"};
      if (to_file) args.insert(args.end(), {"-o", "OUT"});
      args.insert(args.end(), c.options.begin(), c.options.end());
      const RunResult run = RunPo(files.path(), args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_BYTES(run.err, c.err);
      EXPECT_EQ(ReadFile(files.dir() / "OUT"), "old");
    }
  }
}

// Warnings leave the status at 0.
TEST(PoCommand, WarnsOfWhatAPoFileCannotCarry) {
  Examples files;
  WriteFile(files.dir() / "EMPTY.TXT",
            "LANGID: \"deu\"\r\nPROGNAME: \"edit\"\r\n;= 3: \"Press %E to go on.\"\r\n3: \"\"\r\n");
  const RunResult exported = RunPo(files.path(), {"export", "-r", "ENGLISH.TXT", "EMPTY.TXT"});
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.err,
            "EMPTY.TXT:4:1: warning: \"3:\" is translated by an empty text, which a PO file "
            "takes for untranslated: its entry has an empty msgstr\n");
  // The text is 256 bytes long, one more than the 255 that are kept, so it is the shortest that
  // brings the warning. The report calls the file "-", the name given on the command line.
  const RunResult imported = RunPo(files.path(), {"import", "-", "-o", "OUT.TXT"},
                                   "msgid \"\"\nmsgstr \"\"\n\"X-Mivota-LangId: deu\\n\"\n\n"
                                   "msgctxt \"1:\"\nmsgid \"a\"\nmsgstr \"" +
                                       std::string(256, 'x') + "\"\n");
  EXPECT_EQ(imported.status, 0);
  EXPECT_EQ(imported.err,
            "-:7:1: warning: entry \"1:\": string 1 stores 256 bytes, its key texts included, "
            "and mivotac keeps the first 255\n");
  // The warning must not keep the file from being written.
  EXPECT_TRUE(ReadFile(files.dir() / "OUT.TXT"));
}

// Help and version go to standard output with status 0; the usage errors below go to standard
// error with status 2 and nothing on standard output.
TEST(PoCommand, TheGroupListsItsCommandsAndRefusesOthers) {
  TempDir dir;
  const RunResult help = RunPo(dir.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("Usage: mivota po COMMAND [ARGUMENTS...]\n")) << help.out;
  EXPECT_NE(help.out.find("\n  export  write the PO file or template of a translation\n"),
            std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("\n  import  write the translation source that a PO file describes\n"),
            std::string::npos)
      << help.out;
  EXPECT_EQ(RunPo(dir.path(), {"-h"}).out, help.out);
  EXPECT_EQ(RunPo(dir.path(), {"--version"}).out, RunMivota(dir.path(), {"--version"}).out);
  // The main help must list the group too; the spaces around the name keep a longer word that
  // contains "po" from matching.
  EXPECT_NE(RunMivota(dir.path(), {"--help"}).out.find("\n  po "), std::string::npos);

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string try_po = "Try 'mivota po --help' for more information.\n";
  const std::string try_export = "Try 'mivota po export --help' for more information.\n";
  const std::string try_import = "Try 'mivota po import --help' for more information.\n";
  // The directory is empty, so B, S, T, a.po and b.po do not exist. Bad usage must be found before
  // a file is opened, or the report would be one of a missing file with status 1. The hint at the
  // end names the help of the level that found the error: the group for an unknown command, the
  // command for its own arguments.
  const Case cases[] = {
      {{}, "mivota po: no command given\n" + try_po},
      {{"bogus"}, "mivota po: unknown command 'bogus'\n" + try_po},
      {{"--bogus"}, "mivota po: unknown option '--bogus'\n" + try_po},
      {{"export"}, "mivota po export: give the base language with --reference BASE\n" + try_export},
      {{"export", "-r", "B", "S", "T"}, "mivota po export: more than one SOURCE\n" + try_export},
      {{"export", "-r", "B", "-r", "C"}, "mivota po export: an option given twice\n" + try_export},
      {{"export", "-r", "-", "-"},
       "mivota po export: standard input ('-') can be read once only\n" + try_export},
      {{"export", "-r", "B", "-o", "dir/"},
       "mivota po export: --output needs a file name\n" + try_export},
      {{"export", "--bogus"}, "mivota po export: unknown option '--bogus'\n" + try_export},
      {{"import"}, "mivota po import: no FILE given\n" + try_import},
      {{"import", "a.po", "b.po"}, "mivota po import: more than one FILE\n" + try_import},
      {{"import", "-", "-r", "-"},
       "mivota po import: standard input ('-') can be read once only\n" + try_import},
      {{"import", "--langid"}, "mivota po import: option '--langid' needs a value\n" + try_import},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const RunResult run = RunPo(dir.path(), c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }

  // A language that LANGID: cannot keep is bad usage too, found once the file is read.
  WriteFile(dir / "de.po", "msgctxt \"1:\"\nmsgid \"a\"\nmsgstr \"b\"\n");
  // Unlike the rows above, this run needs a readable de.po, as the language is judged after the
  // file is read. "deutsch" has 7 bytes where 3 are kept, and the status is still 2, not the 1 of
  // refused content.
  const RunResult long_langid = RunPo(dir.path(), {"import", "--langid", "deutsch", "de.po"});
  EXPECT_EQ(long_langid.status, 2);
  EXPECT_EQ(long_langid.err,
            "mivota po import: --langid: 'deutsch' is longer than the 3 bytes that LANGID: "
            "keeps, or holds a CR, LF or 0x1A\n" +
                try_import);
}

}  // namespace
}  // namespace mivota::test
