// What the language server knows of a program's sources, in process over files held in memory:
// a source read into its index (the stored texts and keys as the compiler stores them, the lines
// of each number, marks and obsolete lines among them, a faulty line passed over), and the
// workspace's program (by the stored PROGNAME), its bases, and its files read again when changed.
#include "tools/lsp/index.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace mivota::lsp {
namespace {

class MemoryFiles final : public WorkspaceFiles {
 public:
  std::vector<Entry> List(const std::string& dir) override {
    ++lists;
    std::vector<Entry> entries;
    const std::string prefix = dir + "/";
    for (const auto& [path, bytes] : files) {
      if (!path.starts_with(prefix)) continue;
      const std::string rest = path.substr(prefix.size());
      const std::size_t slash = rest.find('/');
      Entry entry{rest.substr(0, slash), slash != std::string::npos};
      if (entries.empty() || entries.back().name != entry.name) entries.push_back(entry);
    }
    return entries;
  }
  std::optional<std::string> Read(const std::string& path, std::size_t limit) override {
    ++reads[path];
    const auto it = files.find(path);
    if (it == files.end() || it->second.size() > limit) return std::nullopt;
    return it->second;
  }
  std::map<std::string, std::string> files;
  std::map<std::string, int> reads;
  int lists = 0;
};

class OpenTexts final : public SourceTexts {
 public:
  const std::string* OpenText(const std::string& path) override {
    const auto it = texts.find(path);
    return it == texts.end() ? nullptr : &it->second;
  }
  std::map<std::string, std::string> texts;
};

TEST(SourceIndex, HoldsWhatTheCompilerStoresAndWhereEachNumberStands) {
  const std::string bytes =
      "; base: ../ENGLISH.TXT\r\n"  // 1
      "PROGNAME: \"edit\"\r\n"      // 2
      "LANGID: \"deutsch\"\r\n"     // 3
      "YESDEF: \"\"\r\n"            // 4
      "2+ \"jn\"\r\n"               // 5
      ";= 2: \"Save?\"\r\n"         // 6
      "2: \"Sp%eichern \"\r\n"      // 7
      "2: \"#41^m\"\r\n"            // 8
      "3: \"no closing quote\r\n"   // 9: the compiler stops here; the index goes on
      ";~ 4: \"Alt\"\r\n"           // 10
      "ENTER: \"x\"\r\n"            // 11
      "ENTER: \"Weiter\"\r\n";      // 12
  const SourceIndex index =
      SourceIndex::Read("/w/de/GERMAN.TXT", bytes, LineModel::kCarriageReturn);
  EXPECT_EQ(index.program(), "EDIT");
  EXPECT_EQ(index.language(), "DEU");  // cut to its room
  EXPECT_EQ(index.base(), "/w/ENGLISH.TXT");

  ASSERT_EQ(index.strings().size(), 2u);
  const IndexedString* two = index.Find(2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->text, "Sp%Eichern A\r");
  EXPECT_EQ(two->keys, std::vector<std::string>{"JN"});
  EXPECT_EQ(two->memory, "Save?");
  EXPECT_TRUE(two->live());
  struct Line {
    std::uint32_t line, column;
    bool key, live;
  };
  const Line lines[] = {
      {5, 1, true, true}, {6, 4, false, false}, {7, 1, false, true}, {8, 1, false, true}};
  ASSERT_EQ(two->lines.size(), std::size(lines));
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(two->lines[i].line, lines[i].line);
    EXPECT_EQ(two->lines[i].column, lines[i].column);
    EXPECT_EQ(two->lines[i].digits, 1);
    EXPECT_EQ(two->lines[i].key, lines[i].key);
    EXPECT_EQ(two->lines[i].live(), lines[i].live);
  }
  EXPECT_EQ(index.Find(3), nullptr);
  const IndexedString* four = index.Find(4);
  ASSERT_NE(four, nullptr);
  EXPECT_FALSE(four->live());
  EXPECT_EQ(four->lines[0].column, 4);
  EXPECT_TRUE(four->lines[0].obsolete);
  EXPECT_EQ(index.StringAtLine(6), two);
  EXPECT_EQ(index.StringAtLine(9), nullptr);

  // A keyword by its last line, with what its field keeps.
  const IndexedKeyword* enter = index.KeywordAtLine(12);
  ASSERT_NE(enter, nullptr);
  EXPECT_EQ(enter->stored, "Weiter");
  EXPECT_EQ(index.KeywordAtLine(11), nullptr);
  const IndexedKeyword* yes = index.KeywordAtLine(4);
  ASSERT_NE(yes, nullptr);
  EXPECT_EQ(yes->stored, "\"");
}

TEST(SourceIndex, CountsTheLinesOfAUtf8SourceAtEveryLineEnd) {
  const std::optional<SourceBytes> bytes =
      BytesOfText("; coding: utf-8\nPROGNAME: \"x\"\n1: \"\xC3\x84\"\r2: \"b\"\n");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->model, LineModel::kAnyEnd);
  const SourceIndex index = SourceIndex::Read("/a", bytes->bytes, bytes->model);
  ASSERT_NE(index.Find(1), nullptr);
  EXPECT_EQ(index.Find(1)->text, "\x8E");  // code page 437
  EXPECT_EQ(index.Find(2)->lines[0].line, 4u);
  // A code page 437 document keeps its line ends as they are; a character it cannot hold leaves
  // no bytes.
  EXPECT_EQ(BytesOfText("1: \"\xC3\x84\"\n")->bytes, "1: \"\x8E\"\n");
  EXPECT_FALSE(BytesOfText("1: \"\xE2\x82\xAC\"\r\n"));
}

TEST(SourceIndex, PlacesTheNumbersOfAFileAsTheEditorCountsItsLines) {
  // Code page 437: an LF without a CR is a byte of the checker's line and a line end of the
  // editor's, so that the numbers after it stand a line further down, and in its line the
  // characters count from it; a UTF-8 source ends its lines where the editor does.
  const SourceIndex cp437 = SourceIndex::Read(
      "/a", "; a\nb\r\n1: \"x\"\r\n; c\nd\ne\r\n;= 2: \"y\"\r\n", LineModel::kCarriageReturn);
  const struct {
    std::uint32_t line, column;
    Position expected;
  } cases[] = {
      {1, 1, {0, 0}}, {1, 3, {0, 2}}, {1, 5, {1, 0}}, {2, 1, {2, 0}},
      {3, 5, {4, 0}}, {3, 7, {5, 0}}, {4, 4, {6, 3}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437.EditorPosition(c.line, c.column), c.expected) << c.line << ":" << c.column;
  }
  EXPECT_EQ(cp437.Find(2)->lines[0].line, 4u);
  const SourceIndex utf8 = SourceIndex::Read("/b", "1: \"x\"\r\n", LineModel::kAnyEnd);
  EXPECT_EQ(utf8.EditorPosition(1, 1), (Position{0, 0}));
}

TEST(Workspace, AProgramIsItsOpenDocumentsAndTheSourcesOfItsFoldersOfTheSameName) {
  MemoryFiles files;
  OpenTexts texts;
  files.files = {
      {"/w/ENGLISH.TXT", "PROGNAME: \"EDIT\"\r\nLANGID: \"eng\"\r\n1: \"Yes\"\r\n2: \"No\"\r\n"},
      {"/w/fr/FRENCH.TXT", "PROGNAME: \"edit\"\r\nLANGID: \"fra\"\r\n1: \"Oui\"\r\n"},
      {"/w/OTHER.TXT", "PROGNAME: \"other\"\r\n1: \"Yes\"\r\n"},
      {"/w/.git/COPY.TXT", "PROGNAME: \"edit\"\r\n1: \"hidden\"\r\n"},
      {"/w/NOTES", "just words\r\n"},
      {"/elsewhere/BASE.TXT", "PROGNAME: \"edit\"\r\nLANGID: \"eng\"\r\n1: \"Base\"\r\n"},
  };
  texts.texts["/w/de/GERMAN.TXT"] =
      "; base: ../ENGLISH.TXT\r\nPROGNAME: \"edit\"\r\nLANGID: \"deu\"\r\n1: \"Ja\"\r\n";
  Workspace workspace(texts, files);
  workspace.AddFolder("/w/");
  workspace.TextChanged("/w/de/GERMAN.TXT");

  const SourceIndex* german = workspace.Find("/w/de/GERMAN.TXT");
  ASSERT_NE(german, nullptr);
  const SourceIndex* base = workspace.BaseOf(*german);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->language(), "ENG");
  std::vector<std::string> paths;
  for (const SourceIndex* s : workspace.Program(*german)) paths.push_back(s->path());
  // The base, by the path it is declared by, is the file of the folder.
  EXPECT_EQ(paths,
            (std::vector<std::string>{"/w/ENGLISH.TXT", "/w/de/GERMAN.TXT", "/w/fr/FRENCH.TXT"}));
  std::vector<std::string> texts_of_one;
  for (const Workspace::Occurrence& o : workspace.SameString(*german, 1)) {
    texts_of_one.push_back(o.string->text);
  }
  EXPECT_EQ(texts_of_one, (std::vector<std::string>{"Yes", "Ja", "Oui"}));
  EXPECT_EQ(workspace.SameString(*german, 2).size(), 1u);

  // A file is read again only when it changed.
  const int reads = files.reads["/w/fr/FRENCH.TXT"];
  workspace.Program(*german);
  EXPECT_EQ(files.reads["/w/fr/FRENCH.TXT"], reads);
  files.files["/w/fr/FRENCH.TXT"] = "PROGNAME: \"edit\"\r\nLANGID: \"fra\"\r\n1: \"Bien\"\r\n";
  workspace.FileChanged("/w/fr/FRENCH.TXT");
  const SourceIndex* french = workspace.Find("/w/fr/FRENCH.TXT");
  ASSERT_NE(french, nullptr);
  EXPECT_EQ(french->Find(1)->text, "Bien");

  // A file that became a source of the program, and one that left it, as the editor reports
  // them: the folders are not looked through again.
  const int lists = files.lists;
  files.files["/w/it/ITALIAN.TXT"] = "PROGNAME: \"edit\"\r\nLANGID: \"ita\"\r\n1: \"Si\"\r\n";
  workspace.FileChanged("/w/it/ITALIAN.TXT");
  files.files["/w/fr/FRENCH.TXT"] = "PROGNAME: \"other\"\r\n1: \"Oui\"\r\n";
  workspace.FileChanged("/w/fr/FRENCH.TXT");
  paths.clear();
  for (const SourceIndex* s : workspace.Program(*german)) paths.push_back(s->path());
  EXPECT_EQ(paths,
            (std::vector<std::string>{"/w/ENGLISH.TXT", "/w/de/GERMAN.TXT", "/w/it/ITALIAN.TXT"}));
  EXPECT_EQ(files.lists, lists);

  // An open document counts with its text, also when a file stands at its path.
  texts.texts["/w/ENGLISH.TXT"] = "PROGNAME: \"EDIT\"\r\nLANGID: \"eng\"\r\n1: \"Open\"\r\n";
  workspace.TextChanged("/w/ENGLISH.TXT");
  EXPECT_EQ(workspace.Find("/w/ENGLISH.TXT")->Find(1)->text, "Open");
  EXPECT_EQ(workspace.Find("/w/ENGLISH.TXT")->Find(2), nullptr);
  EXPECT_GT(workspace.held_bytes(), 0u);
}

}  // namespace
}  // namespace mivota::lsp
