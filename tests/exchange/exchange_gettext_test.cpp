// gettext's own tools as the judges of the PO files that po export writes and as the writers of
// those that po import reads: msgfmt checks every export, msgcat writes it again as gettext
// writes it, msginit and msgmerge make of a template and a translation what a translator's
// tools make of them, and msgen, msgfilter and msgattrib edit a file as a PO editor does.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/exchange/exchange_test_util.h"
#include "tests/exchange/random_translation.h"
#include "tests/po/po_test_util.h"
#include "tests/support/case_file.h"
#include "tests/support/run.h"
#include "tools/workflow/workflow.h"

namespace mivota::exchange {
namespace {

// A base and, unless a template is made of it, a translation of it.
struct Exported {
  std::string name;
  std::string base;
  std::optional<std::string> source;
};

// The examples, and generated translations in every state and plain ones.
std::vector<Exported> Exports() {
  std::vector<Exported> exports;
  const std::string english = Example("ENGLISH.TXT");
  exports.push_back({"the template of ENGLISH.TXT", english, std::nullopt});
  for (const char* name : {"ENGLISH.TXT", "GERMAN.TXT", "FRENCH.TXT"}) {
    exports.push_back({name, english, Example(name)});
  }
  exports.push_back({"line breaks", kBreaksBase, kBreaksTranslation});
  for (unsigned seed = 1; seed <= 30; ++seed) {
    RandomTranslation random(seed);
    const RandomPair marked = random.Next(true);
    std::string in_step;
    EXPECT_FALSE(workflow::Update(marked.base, marked.translation, {}, in_step));
    exports.push_back({"marked, seed " + std::to_string(seed), marked.base, in_step});
    const RandomPair plain = random.Next(false);
    exports.push_back({"plain, seed " + std::to_string(seed), plain.base, plain.translation});
    exports.push_back({"a template, seed " + std::to_string(seed), plain.base, std::nullopt});
  }
  return exports;
}

class GettextJudges : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool :
         {"msgfmt", "msgcat", "msginit", "msgmerge", "msgattrib", "msgen", "msgfilter"}) {
      paths_[tool] = po::FindProgram(tool);
      if (paths_[tool].empty()) {
        GTEST_SKIP() << tool << " is not installed (apt-get install gettext), so gettext's "
                     << "tools cannot judge the PO files of po export and po import here";
      }
    }
  }

  // Runs `tool` with `args` in the test's directory; its exit status, its standard error in
  // `err`.
  int Tool(const std::string& tool, std::vector<std::string> args, std::string* err = nullptr) {
    test::RunOptions options;
    options.argv = std::move(args);
    options.argv.insert(options.argv.begin(), paths_[tool]);
    options.cwd = dir_.path();
    options.extra_env = {"LC_ALL=C.UTF-8", "LANGUAGE="};
    const test::RunResult run = test::Run(options);
    if (err != nullptr) *err = run.err;
    EXPECT_EQ(run.status, 0) << tool << ": " << run.err;
    return run.status;
  }

  void Write(const std::string& name, const std::string& text) {
    test::WriteFile(dir_ / name, text);
  }
  std::string Read(const std::string& name) {
    const auto text = test::ReadFile(dir_ / name);
    EXPECT_TRUE(text) << name;
    return text.value_or("");
  }

  test::TempDir dir_;
  std::map<std::string, std::string> paths_;
};

// A PO file with a header that names everything msgfmt asks of one, and its entries.
TEST_F(GettextJudges, MsgfmtAcceptsEveryExport) {
  for (const Exported& exported : Exports()) {
    SCOPED_TRACE(exported.name);
    const std::string po = ExportText(exported.base, exported.source);
    Write("export.po", po);
    std::string warnings;
    Tool("msgfmt", {"--check-format", "--check-header", "-o", "/dev/null", "export.po"}, &warnings);
    // A template leaves the translator's fields to msginit.
    if (exported.source) {
      EXPECT_EQ(warnings, "") << po;
    }
    if (testing::Test::HasFailure()) return;
  }
}

// msgcat writes a file as gettext's tools write it: its own wrapping of long strings, and what
// they drop. The import reads it to the same source.
TEST_F(GettextJudges, WhatGettextWritesOfAnExportImportsAlike) {
  for (const Exported& exported : Exports()) {
    SCOPED_TRACE(exported.name);
    const std::string po = ExportText(exported.base, exported.source);
    Write("export.po", po);
    Tool("msgcat", {"-o", "gettext.po", "export.po"});
    const std::string rewritten = Read("gettext.po");
    for (const bool with_base : {false, true}) {
      SCOPED_TRACE(with_base ? "with the base" : "without the base");
      ImportOptions options;
      if (with_base) options.base = exported.base;
      if (!exported.source) options.langid = "deu";
      std::vector<Finding> ours, theirs;
      const std::string from_ours = ImportText(po, options, &ours);
      EXPECT_BYTES(ImportText(rewritten, options, &theirs), from_ours);
      EXPECT_EQ(Described(theirs), Described(ours));
    }
    if (testing::Test::HasFailure()) return;
  }
}

// A translation begun with msginit from the template: it imports, and compiles to the base's
// texts under the new language.
TEST_F(GettextJudges, MsginitOfTheTemplateImports) {
  const std::string base = Example("ENGLISH.TXT");
  Write("edit.pot", ExportText(base, std::nullopt));
  Tool("msginit", {"--no-translator", "-i", "edit.pot", "-l", "de_DE", "-o", "de.po"});
  std::string renamed = base;
  renamed.replace(renamed.find("\"eng\""), 5, "\"deu\"");
  for (const bool with_base : {false, true}) {
    SCOPED_TRACE(with_base ? "with the base" : "without the base");
    ImportOptions options;
    if (with_base) options.base = base;
    options.langid = "deu";
    const std::string source = ImportText(Read("de.po"), options);
    EXPECT_BYTES(Compiled(source), Compiled(renamed));
    workflow::Status status;
    ASSERT_FALSE(workflow::GetStatus(base, source, status));
    EXPECT_EQ(status.untranslated, status.total);
  }
}

// msginit names the language in Language only: the import takes its ISO 639-2/T code, and says
// what it drops of a region.
TEST_F(GettextJudges, MsginitsFilesImportWithoutTheLanguageGiven) {
  const std::string base = Example("ENGLISH.TXT");
  Write("edit.pot", ExportText(base, std::nullopt));
  struct Case {
    const char* locale;
    const char* langid;
    std::string warnings;
  };
  const Case cases[] = {
      {"fr", "LANGID: \"fra\"\r\n", ""},
      {"de_DE", "LANGID: \"deu\"\r\n", ""},
      {"pt_BR", "LANGID: \"por\"\r\n",
       "po:2:1: warning: the header: Language 'pt_BR' is taken as the language 'por': LANGID: "
       "has no room for '_BR', and the output name is EDIT.POR\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    Tool("msginit", {"--no-translator", "-i", "edit.pot", "-l", c.locale, "-o", "new.po"});
    std::vector<Finding> findings;
    const std::string imported = ImportText(Read("new.po"), {base, std::nullopt}, &findings);
    EXPECT_EQ(Described(findings), c.warnings);
    EXPECT_NE(imported.find(c.langid), std::string::npos) << imported;
  }
}

// msgmerge of a translation with the template of its unchanged base keeps every entry as it was.
TEST_F(GettextJudges, MsgmergeWithTheSameBaseChangesNothing) {
  const std::string base = Example("ENGLISH.TXT");
  for (const char* name : {"GERMAN.TXT", "FRENCH.TXT"}) {
    SCOPED_TRACE(name);
    const std::string po = ExportText(base, Example(name));
    Write("de.po", po);
    Write("edit.pot", ExportText(base, std::nullopt));
    Tool("msgmerge", {"--quiet", "--previous", "-o", "merged.po", "de.po", "edit.pot"});
    for (const bool with_base : {false, true}) {
      ImportOptions options;
      if (with_base) options.base = base;
      EXPECT_BYTES(ImportText(Read("merged.po"), options), ImportText(po, options));
    }
  }
}

// msgmerge with the template of a changed base: the changed text fuzzy with its old text, the
// new string untranslated, the removed one obsolete; the import makes of them the marks that
// mivota update would make.
TEST_F(GettextJudges, MsgmergeOfAChangedBaseGivesTheMarksOfAnUpdate) {
  const std::string old_base = Crlf(
      "LANGID: \"eng\"\nPROGNAME: \"edit\"\n"
      "1: \"Open the file from the disk\"\n2: \"Save the file\"\n3: \"Quit\"\n");
  const std::string new_base = Crlf(
      "LANGID: \"eng\"\nPROGNAME: \"edit\"\n"
      "1: \"Open the file from the disk now\"\n2: \"Save the file\"\n4: \"Print\"\n");
  const std::string translation = Crlf(
      "LANGID: \"deu\"\nPROGNAME: \"edit\"\n"
      "1: \"Die Datei von der Platte \x94"
      "ffnen\"\n2: \"Datei speichern\"\n3: \"Beenden\"\n");
  Write("de.po", ExportText(old_base, translation));
  Write("edit.pot", ExportText(new_base, std::nullopt));
  Tool("msgmerge", {"--quiet", "--previous", "-o", "merged.po", "de.po", "edit.pot"});
  const std::string imported = ImportText(Read("merged.po"), {new_base, std::nullopt});
  EXPECT_BYTES(imported, Crlf("; PO header: PO-Revision-Date: 2026-12-22 12:00+0000\n"
                              "LANGID: \"deu\"\n"
                              ";= PROGNAME: \"EDIT\"\n"
                              "PROGNAME: \"edit\"\n"
                              "\n"
                              ";= 1: \"Open the file from the disk now\"\n"
                              ";! 1: \"Open the file from the disk\"\n"
                              "1: \"Die Datei von der Platte \x94"
                              "ffnen\"\n"
                              ";= 2: \"Save the file\"\n"
                              "2: \"Datei speichern\"\n"
                              ";? 4: \"Print\"\n"
                              "4: \"Print\"\n"
                              "\n"
                              ";~ ;= 3: \"Quit\"\n"
                              ";~ 3: \"Beenden\"\n"));
  // What mivota update makes of the translation imported before the base changed.
  std::string imported_before, updated;
  imported_before = ImportText(ExportText(old_base, translation), {old_base, std::nullopt});
  ASSERT_FALSE(workflow::Update(new_base, imported_before, {true}, updated));
  workflow::Status merged_status, updated_status;
  ASSERT_FALSE(workflow::GetStatus(new_base, imported, merged_status));
  ASSERT_FALSE(workflow::GetStatus(new_base, updated, updated_status));
  EXPECT_EQ(merged_status.review, updated_status.review);
  EXPECT_EQ(merged_status.untranslated, updated_status.untranslated);
  EXPECT_EQ(merged_status.obsolete, updated_status.obsolete);
  EXPECT_BYTES(Compiled(imported), Compiled(updated));
}

// msgmerge with the template of a base whose texts changed beyond its fuzzy match: it leaves
// the new entries untranslated and moves their translations to obsolete entries of the same
// msgctxt. The import keeps each translation, with its comment, as an update keeps it: live,
// under review from the old base text.
TEST_F(GettextJudges, MsgmergeKeepsTheTranslationsItMovesToObsoleteEntries) {
  const std::string old_base = Crlf(
      "LANGID: \"eng\"\nPROGNAME: \"edit\"\nENTER: \"Enter\"\n"
      "1: \"Open the file from the disk\"\n2: \"Save the file\"\n");
  const std::string new_base = Crlf(
      "LANGID: \"eng\"\nPROGNAME: \"edit\"\nENTER: \"Return\"\n"
      "1: \"Open the file from the disk\"\n2: \"Print all pages in colour\"\n");
  const std::string translation = Crlf(
      "LANGID: \"deu\"\nPROGNAME: \"edit\"\nENTER: \"Eingabe\"\n"
      "1: \"Datei von der Platte laden\"\n; Vom Kunden gew\x81nscht.\n2: \"Datei speichern\"\n");
  Write("de.po", ExportText(old_base, translation));
  Write("edit.pot", ExportText(new_base, std::nullopt));
  Tool("msgmerge", {"--quiet", "--previous", "-o", "merged.po", "de.po", "edit.pot"});
  const std::string merged = Read("merged.po");
  ASSERT_NE(merged.find("#~ msgid \"Save the file\""), std::string::npos) << merged;
  const std::string translated = Crlf(
      ";= ENTER: \"Return\"\n;! ENTER: \"Enter\"\nENTER: \"Eingabe\"\n\n"
      ";= 1: \"Open the file from the disk\"\n1: \"Datei von der Platte laden\"\n"
      "; Vom Kunden gew\x81nscht.\n"
      ";= 2: \"Print all pages in colour\"\n;! 2: \"Save the file\"\n2: \"Datei speichern\"\n");
  for (const bool with_base : {false, true}) {
    SCOPED_TRACE(with_base ? "with the base" : "without the base");
    ImportOptions options;
    if (with_base) options.base = new_base;
    EXPECT_BYTES(ImportText(merged, options),
                 Crlf("; PO header: PO-Revision-Date: 2026-12-22 12:00+0000\n") +
                     Crlf(with_base ? "LANGID: \"deu\"\n;= PROGNAME: \"EDIT\"\nPROGNAME: \"edit\"\n"
                                    : "LANGID: \"deu\"\nPROGNAME: \"edit\"\n") +
                     translated);
  }
  // What mivota update makes of the translation when the base changes.
  std::string imported_before, updated;
  imported_before = ImportText(ExportText(old_base, translation), {old_base, std::nullopt});
  ASSERT_FALSE(workflow::Update(new_base, imported_before, {}, updated));
  EXPECT_BYTES(ImportText(merged, {new_base, std::nullopt}), updated);
}

// A translation begun from the template and edited with gettext's tools as a PO editor edits
// it: every entry filled (msgen), some texts changed (msgfilter), one marked fuzzy and one made
// obsolete (msgattrib).
TEST_F(GettextJudges, APoFileEditedAsAToolEditsItImports) {
  const std::string base = Example("ENGLISH.TXT");
  Write("edit.pot", ExportText(base, std::nullopt, nullptr, "ENGLISH.TXT"));
  Tool("msginit", {"--no-translator", "-i", "edit.pot", "-l", "de_DE", "-o", "de.po"});
  Tool("msgen", {"-o", "filled.po", "de.po"});
  Tool("msgfilter",
       {"--keep-header", "-i", "filled.po", "-o", "changed.po", "sed", "-e", "s/file/Datei/g"});
  Write("fuzzy.po", "msgctxt \"3:\"\nmsgid \"Press %E to go on.\"\nmsgstr \"\"\n");
  Write("obsolete.po",
        "msgctxt \"12:\"\nmsgid \"Line too long: cut after 255 characters.\"\nmsgstr \"\"\n");
  Tool("msgattrib", {"--set-fuzzy", "--only-file=fuzzy.po", "-o", "fuzzy-set.po", "changed.po"});
  Tool("msgattrib",
       {"--set-obsolete", "--only-file=obsolete.po", "-o", "edited.po", "fuzzy-set.po"});
  const std::string edited = Read("edited.po");
  const std::string keywords = Crlf(
      ";= YESDEF: \"Y\"\nYESDEF: \"Y\"\n;= NODEF: \"N\"\nNODEF: \"N\"\n"
      ";= STOPDEF: \"S\"\nSTOPDEF: \"S\"\n;= YESNORM: \"y\"\nYESNORM: \"y\"\n"
      ";= NONORM: \"n\"\nNONORM: \"n\"\n;= STOPNORM: \"s\"\nSTOPNORM: \"s\"\n"
      ";= BRACKLEFT: \"[\"\nBRACKLEFT: \"[\"\n;= BRACKRIGHT \"]\"\nBRACKRIGHT \"]\"\n"
      ";= ENTER: \"Enter\"\nENTER: \"Enter\"\n\n");
  const std::string strings = Crlf(
      ";= 1+ \"YNS\"\n1+ \"YNS\"\n"
      ";= 1: \"Save the changes? %L%Y%R/%n/%s \"\n1: \"Save the changes? %L%Y%R/%n/%s \"\n"
      ";= 2+ \"YN\"\n2+ \"YN\"\n"
      ";= 2: \"The file exists already. Overwrite it? %L%Y%R/%n \"\n"
      "2: \"The Datei exists already. Overwrite it? %L%Y%R/%n \"\n"
      ";= 3: \"Press %E to go on.\"\n;! 3: \"Press %E to go on.\"\n3: \"Press %E to go on.\"\n"
      ";= 10: \"File not found.^G\"\n10: \"File not found.^G\"\n"
      ";= 11: \"The disk is full: the file was not saved.^G\"\n"
      "11: \"The disk is full: the Datei was not saved.^G\"\n");
  const std::string texts = Crlf(
      ";= 13: \"Spelling checked: 100#25 of the file.\"\n"
      "13: \"Spelling checked: 100#25 of the Datei.\"\n"
      ";= 20: \"EDIT help^M^JF2 save   F3 open   F10 quit^M^JEsc leaves a menu.\"\n"
      "20: \"EDIT help^M^JF2 save   F3 open   F10 quit^M^JEsc leaves a menu.\"\n"
      "20: \"\"\n20: \"\"\n");
  const std::string obsolete = Crlf(
      ";~ ;= 12: \"Line too long: cut after 255 characters.\"\n"
      ";~ 12: \"Line too long: cut after 255 characters.\"\n");
  // The fields that msginit set are kept as comments (its PO-Revision-Date is when it ran).
  const auto without_kept_fields = [](const std::string& source) {
    std::string kept, rest;
    for (std::size_t at = 0, end; (end = source.find("\r\n", at)) != std::string::npos;
         at = end + 2) {
      const std::string line = source.substr(at, end + 2 - at);
      (line.starts_with("; PO header: ") ? kept : rest) += line;
    }
    EXPECT_NE(kept.find("; PO header: Last-Translator: Automatically generated\r\n"),
              std::string::npos)
        << kept;
    EXPECT_NE(kept.find("; PO header: Plural-Forms: nplurals=2; plural=(n != 1);\r\n"),
              std::string::npos)
        << kept;
    return rest;
  };
  EXPECT_BYTES(without_kept_fields(ImportText(edited, {std::nullopt, "deu"})),
               Crlf("LANGID: \"deu\"\nPROGNAME: \"edit\"\n") + keywords + strings + texts +
                   Crlf("\n") + obsolete);
  // With the base, which has string 12, the obsolete translation comes back for review.
  EXPECT_BYTES(without_kept_fields(ImportText(edited, {base, "deu"})),
               Crlf("LANGID: \"deu\"\n;= PROGNAME: \"EDIT\"\nPROGNAME: \"edit\"\n") + keywords +
                   strings + texts + Crlf("\n") +
                   Crlf(";= 12: \"Line too long: cut after 255 characters.\"\n"
                        ";! 12: \"Line too long: cut after 255 characters.\"\n"
                        "12: \"Line too long: cut after 255 characters.\"\n"));
}

// polib, translate-toolkit and babel, the PO readers of Python's translation tools, read every
// export, and a save of one of them keeps the fields of the translator: import and export again
// give them back.
class PythonReaders : public ::testing::Test {
 protected:
  // Runs tests/exchange/po_readers.py with `args` in the test's directory.
  test::RunResult Readers(std::vector<std::string> args) {
    test::RunOptions options;
    options.argv = {"/usr/bin/python3",
                    std::string(MIVOTA_SOURCE_DIR) + "/tests/exchange/po_readers.py"};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = dir_.path();
    options.extra_env = {"LC_ALL=C.UTF-8", "PYTHONDONTWRITEBYTECODE=1"};
    return test::Run(options);
  }

  test::TempDir dir_;
};

TEST_F(PythonReaders, ReadEveryExport) {
  std::vector<std::string> args = {"read"};
  const std::vector<Exported> exports = Exports();
  for (std::size_t i = 0; i < exports.size(); ++i) {
    const std::string name = "export" + std::to_string(i) + ".po";
    test::WriteFile(dir_ / name, ExportText(exports[i].base, exports[i].source));
    args.push_back(name);
  }
  const test::RunResult run = Readers(args);
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(PythonReaders, ASaveKeepsTheFieldsOfTheTranslator) {
  const std::string base = Example("ENGLISH.TXT");
  test::WriteFile(dir_ / "de.po", ExportText(base, Example("GERMAN.TXT")));
  const test::RunResult saved = Readers({"save", "de.po", "saved.po"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::string source =
      ImportText(test::ReadFile(dir_ / "saved.po").value_or(""), {base, std::nullopt});
  EXPECT_NE(
      source.find("; PO header: Last-Translator: J\x81rgen \\u0141ukasz <jl@example.org>\r\n"),
      std::string::npos)
      << source;
  po::PoFile again;
  std::vector<Finding> findings;
  ASSERT_TRUE(ExportPo(base, source, {"ENGLISH.TXT", ""}, again, findings));
  EXPECT_EQ(Described(findings), "");
  for (const auto& [field, value] : std::vector<std::pair<std::string, std::string>>{
           {"Last-Translator", "J\u00fcrgen \u0141ukasz <jl@example.org>"},
           {"Language-Team", "German <de@example.org>"},
           {"PO-Revision-Date", "2027-01-02 10:30+0100"},
           {"Plural-Forms", "nplurals=2; plural=(n != 1);"},
           {"X-Generator", "A PO editor 3.4"},
           {"Language", "de"},
           {"X-Mivota-LangId", "deu"}}) {
    EXPECT_EQ(po::HeaderField(again, field), value) << field;
  }
}

}  // namespace
}  // namespace mivota::exchange
