// gettext's own tools as the judges of the PO text we write and as the writers of the PO text we
// read: msgfmt checks it, msgcat writes it again as it would have written it, msginit, msgmerge
// and msgattrib make of it what a translator's tools make of it, and our reader reads that.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/po/po_test_util.h"
#include "tests/support/run.h"
#include "tools/po/po_file.h"

namespace mivota::po {
namespace {

using test::ReadFile;
using test::RunOptions;
using test::RunResult;
using test::TempDir;
using test::WriteFile;

PoEntry Entry(std::optional<std::string> msgctxt, std::string msgid, std::string msgstr = "") {
  PoEntry entry;
  entry.msgctxt = std::move(msgctxt);
  entry.msgid = std::move(msgid);
  entry.msgstr = std::move(msgstr);
  return entry;
}

class GettextTools : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"msgfmt", "msgcat", "msginit", "msgmerge", "msgattrib"}) {
      paths_[tool] = FindProgram(tool);
      if (paths_[tool].empty()) {
        GTEST_SKIP() << tool << " is not installed (apt-get install gettext), so gettext's "
                     << "tools cannot judge the PO files here";
      }
    }
  }

  // Runs `tool` with `args` in the test's directory, expects it to succeed, and returns what it
  // wrote to standard output; its warnings go to `warnings`.
  std::string Tool(const std::string& tool, std::vector<std::string> args,
                   std::string* warnings = nullptr) {
    RunOptions options;
    options.argv = std::move(args);
    options.argv.insert(options.argv.begin(), paths_[tool]);
    options.cwd = dir_.path();
    options.extra_env = {"LC_ALL=C.UTF-8", "LANGUAGE="};
    const RunResult run = test::Run(options);
    EXPECT_EQ(run.status, 0) << tool << ": " << run.err;
    if (warnings != nullptr) *warnings = run.err;
    return run.out;
  }

  void Write(const std::string& name, const PoFile& file) {
    std::string text;
    const std::optional<std::string> fault = WritePo(file, text);
    ASSERT_FALSE(fault) << *fault;
    WriteFile(dir_ / name, text);
  }

  PoFile Read(const std::string& name) {
    const std::optional<std::string> text = ReadFile(dir_ / name);
    EXPECT_TRUE(text.has_value()) << name;
    PoFile file;
    const std::optional<PoError> error = ReadPo(text.value_or(""), file);
    EXPECT_FALSE(error) << name << ":" << error->line << ":" << error->column << ": "
                        << error->message << "\n"
                        << text.value_or("");
    return file;
  }

  TempDir dir_;
  std::map<std::string, std::string> paths_;
};

// A header entry with these fields.
PoEntry Header(const char* fields) {
  PoEntry header;
  header.msgstr = fields;
  return header;
}

// A translation with a header that names everything msgfmt asks of one, and an entry of each
// kind, laid out the way gettext's tools lay it out (known flags in their order, obsolete
// entries last).
PoFile Translation() {
  PoFile file;
  file.header = Header(
      "Project-Id-Version: demo 1.0\n"
      "Report-Msgid-Bugs-To: \n"
      "POT-Creation-Date: 2024-01-01 00:00+0000\n"
      "PO-Revision-Date: 2024-01-02 00:00+0000\n"
      "Last-Translator: Translator <translator@example.org>\n"
      "Language-Team: French <fr@example.org>\n"
      "Language: fr\n"
      "MIME-Version: 1.0\n"
      "Content-Type: text/plain; charset=UTF-8\n"
      "Content-Transfer-Encoding: 8bit\n"
      "Plural-Forms: nplurals=2; plural=(n > 1);\n"
      "X-Mivota-LangId: FR\n"
      "X-Mivota-ProgName: DEMO\n");
  file.header->translator_comments = {"French translations of the demo.", ""};

  PoEntry greeting = Entry("12:", "Hello, world!", "Bonjour, le monde !");
  greeting.translator_comments = {"mivota-lines: 2"};
  greeting.extracted_comments = {"The greeting."};
  greeting.references = {"demo.src:3", "demo.src:4"};
  PoEntry review = Entry("13:", "%d files deleted", "%d fichiers supprimés");
  review.flags = {"fuzzy", "c-format"};
  review.previous_msgctxt = "13:";
  review.previous_msgid = "%d file deleted";
  PoEntry plural = Entry(std::nullopt, "One file");
  plural.msgid_plural = "Some files";
  plural.msgstr_plural = {"Un fichier", "Des fichiers"};
  PoEntry gone = Entry("99:",
                       "Gone away to a place of no return for a long while and a day "
                       "or two or more days than that",
                       "Parti");
  gone.translator_comments = {"old"};
  gone.flags = {"fuzzy"};
  gone.previous_msgid = "Gone";
  gone.obsolete = true;
  PoEntry removed = Entry("98:", "Removed", "Supprimé");
  removed.obsolete = true;
  file.entries = {
      greeting,
      review,
      Entry("14:",
            "A long text that goes on and on about nothing in particular until it has to wrap "
            "onto a second line and then a third one as well",
            "Un long texte qui parle longuement de rien en particulier jusqu'à devoir passer à "
            "une deuxième ligne puis à une troisième aussi"),
      Entry("15:", "Line one\nLine two\n", "Ligne un\nLigne deux\n"),
      Entry("16:", "Say \"yes\" or \\ no\tthen", "Dites \"oui\" ou \\ non\tpuis"),
      Entry("", "Hello, world!", "Salut"),
      plural,
      Entry("17:", "Not yet"),
      gone,
      removed,
  };
  return file;
}

TEST_F(GettextTools, MsgfmtChecksAndMsgcatKeepWhatWeWrite) {
  Write("fr.po", Translation());
  std::string warnings;
  Tool("msgfmt", {"--check-format", "--check-header", "-o", "/dev/null", "fr.po"}, &warnings);
  EXPECT_EQ(warnings, "");
  // msgcat writes the file exactly as we did, so it reads to the same file too.
  EXPECT_BYTES(Tool("msgcat", {"fr.po"}), ReadFile(dir_ / "fr.po").value_or(""));
  EXPECT_EQ(Read("fr.po"), Translation());
}

// Texts of the characters whose line breaks we place as gettext's tools do: msgcat writes our
// text again byte for byte.
TEST_F(GettextTools, MsgcatWrapsRandomTextsAsWeDo) {
  for (unsigned seed = 0; seed < 40; ++seed) {
    RandomPo random(seed, WrapAlphabet(), Layout::kGettext);
    SCOPED_TRACE("seed " + std::to_string(seed));
    Write("random.po", random.File());
    EXPECT_BYTES(Tool("msgcat", {"random.po"}), ReadFile(dir_ / "random.po").value_or(""));
  }
}

// Any text, control bytes and punctuation among it: what msgcat makes of ours reads to the same
// file, however it wraps it.
TEST_F(GettextTools, MsgcatKeepsRandomFiles) {
  for (unsigned seed = 0; seed < 40; ++seed) {
    RandomPo random(seed, AnyAlphabet(), Layout::kGettext);
    const PoFile file = random.File();
    Write("random.po", file);
    WriteFile(dir_ / "again.po", Tool("msgcat", {"random.po"}));
    EXPECT_EQ(Read("again.po"), file) << "seed " << seed;
  }
}

// A template as the exporter writes one.
PoFile Template() {
  PoFile file;
  file.header = Header(
      "Project-Id-Version: demo 1.0\n"
      "Report-Msgid-Bugs-To: \n"
      "POT-Creation-Date: 2024-01-01 00:00+0000\n"
      "PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\n"
      "Last-Translator: FULL NAME <EMAIL@ADDRESS>\n"
      "Language-Team: LANGUAGE <LL@li.org>\n"
      "Language: \n"
      "MIME-Version: 1.0\n"
      "Content-Type: text/plain; charset=UTF-8\n"
      "Content-Transfer-Encoding: 8bit\n"
      "X-Mivota-LangId: EN\n");
  file.header->flags = {"fuzzy"};
  PoEntry greeting = Entry("1:", "Héllo wörld");
  greeting.extracted_comments = {"The greeting."};
  greeting.references = {"demo.src:3"};
  PoEntry plural = Entry("2:", "One file");
  plural.msgid_plural = "%d files";
  plural.msgstr_plural = {""};
  file.entries = {greeting, plural, Entry("3+", "Y")};
  return file;
}

TEST_F(GettextTools, ReadsWhatMsginitMakesOfOurTemplate) {
  Write("demo.pot", Template());
  Tool("msginit", {"--no-translator", "-l", "fr", "-i", "demo.pot", "-o", "fr.po"});
  const PoFile fr = Read("fr.po");
  EXPECT_EQ(HeaderField(fr, "Language"), "fr");
  EXPECT_EQ(HeaderCharset(fr), "UTF-8");
  EXPECT_EQ(HeaderField(fr, "X-Mivota-LangId"), "EN");
  EXPECT_EQ(HeaderField(fr, "Plural-Forms"), "nplurals=2; plural=(n > 1);");
  ASSERT_TRUE(fr.header.has_value());
  EXPECT_FALSE(fr.header->HasFlag("fuzzy"));
  // The entries as they were, with as many plural forms as French has.
  std::vector<PoEntry> expected = Template().entries;
  expected[1].msgstr_plural = {"", ""};
  EXPECT_EQ(fr.entries, expected);
}

// A translation and the template it was made from, which since lost an entry, changed one and
// gained one.
PoFile OldTranslation() {
  PoFile file;
  file.header = Header(
      "Project-Id-Version: demo 1.0\n"
      "Language: fr\n"
      "MIME-Version: 1.0\n"
      "Content-Type: text/plain; charset=UTF-8\n"
      "Content-Transfer-Encoding: 8bit\n"
      "X-Mivota-LangId: FR\n");
  PoEntry kept = Entry("1:", "Hello world", "Bonjour le monde");
  kept.translator_comments = {"mivota-lines: 1"};
  file.entries = {kept, Entry("2:", "Open the file", "Ouvrir le fichier"),
                  Entry("3:", "Gone away", "Parti")};
  return file;
}

PoFile NewTemplate() {
  PoFile file;
  file.header = Header(
      "Project-Id-Version: demo 1.0\n"
      "Content-Type: text/plain; charset=UTF-8\n");
  PoEntry kept = Entry("1:", "Hello world");
  kept.extracted_comments = {"base comment"};
  file.entries = {kept, Entry("2:", "Open the files"), Entry("4:", "Brand new")};
  return file;
}

// What the merge of the two gives: the kept entry with both comments, the changed one fuzzy
// with its old text, the new one empty, the lost one obsolete.
PoFile Merged() {
  PoFile file = OldTranslation();
  file.entries[0].extracted_comments = {"base comment"};
  PoEntry changed = Entry("2:", "Open the files", "Ouvrir le fichier");
  changed.flags = {"fuzzy"};
  changed.previous_msgctxt = "2:";
  changed.previous_msgid = "Open the file";
  PoEntry lost = Entry("3:", "Gone away", "Parti");
  lost.obsolete = true;
  file.entries = {file.entries[0], changed, Entry("4:", "Brand new"), lost};
  return file;
}

TEST_F(GettextTools, ReadsWhatMsgmergeMakesOfAnOldTranslation) {
  Write("old.po", OldTranslation());
  Write("new.pot", NewTemplate());
  Tool("msgmerge", {"--previous", "-q", "old.po", "new.pot", "-o", "merged.po"});
  EXPECT_EQ(Read("merged.po"), Merged());
}

TEST_F(GettextTools, ReadsWhatMsgattribMakesOfIt) {
  Write("old.po", OldTranslation());
  Write("merged.po", Merged());
  struct {
    std::vector<std::string> args;
    PoFile expected;
  } cases[] = {
      {{"--set-fuzzy", "old.po"}, OldTranslation()},
      {{"--set-obsolete", "--only-fuzzy", "merged.po"}, Merged()},
      {{"--clear-fuzzy", "--clear-previous", "merged.po"}, Merged()},
  };
  cases[0].expected.header->flags = {"fuzzy"};
  for (PoEntry& entry : cases[0].expected.entries) entry.flags = {"fuzzy"};
  cases[1].expected.entries = {Merged().entries[1]};
  cases[1].expected.entries[0].obsolete = true;
  cases[2].expected.entries[1].flags.clear();
  cases[2].expected.entries[1].previous_msgctxt.reset();
  cases[2].expected.entries[1].previous_msgid.reset();
  for (const auto& c : cases) {
    WriteFile(dir_ / "out.po", Tool("msgattrib", c.args));
    EXPECT_EQ(Read("out.po"), c.expected) << c.args.front();
  }
}

}  // namespace
}  // namespace mivota::po
