// The command line of every mivota command, through the real binary: the shared grammar wired
// into each command, and the manual page that documents every option a --help lists.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace mivota::test {
namespace {

const std::string kSource = "LANGID: \"eng\"\r\nPROGNAME: \"edit\"\r\n1: \"Yes\"\r\n";

// A directory with S.TXT, the language file EDIT.ENG compiled from it, and T.TXT, a translation
// of it.
class Files {
 public:
  Files() {
    WriteFile(dir_ / "S.TXT", kSource);
    WriteFile(dir_ / "T.TXT", "LANGID: \"deu\"\r\nPROGNAME: \"edit\"\r\n1: \"Ja\"\r\n");
    EXPECT_EQ(RunMivotac(dir_.path(), {"S.TXT"}).status, 0);
  }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

// Each command with its words: "po export" is the command export of the group po.
const std::vector<std::string> kCommands = {"check",  "compile", "convert",   "dump",     "init",
                                            "update", "status",  "po export", "po import"};

// The arguments that run `command` with `args` after its words.
std::vector<std::string> Args(const std::string& command, std::vector<std::string> args) {
  std::vector<std::string> words;
  for (std::size_t start = 0; start <= command.size();) {
    const std::size_t end = std::min(command.find(' ', start), command.size());
    words.push_back(command.substr(start, end - start));
    start = end + 1;
  }
  args.insert(args.begin(), words.begin(), words.end());
  return args;
}

TEST(ToolCommandLine, EveryCommandTakesHelpVersionAndRefusesUnknownOptions) {
  Files files;
  for (const std::string& command : kCommands) {
    SCOPED_TRACE(command);
    const RunResult help = RunMivota(files.dir().path(), Args(command, {"S.TXT", "--help"}));
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: mivota " + command + " [OPTION]... ")) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(RunMivota(files.dir().path(), Args(command, {"-h"})).out, help.out);

    const RunResult version = RunMivota(files.dir().path(), Args(command, {"--version"}));
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, RunMivota(files.dir().path(), {"--version"}).out);

    const RunResult unknown = RunMivota(files.dir().path(), Args(command, {"S.TXT", "--bogus"}));
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "mivota " + command + ": unknown option '--bogus'\nTry 'mivota " +
                               command + " --help' for more information.\n");
  }
}

// One row per command: an option in one of the grammar's forms reaches the command.
TEST(ToolCommandLine, EachCommandTakesItsOptionsInEveryForm) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;      // what standard output must hold
    std::string written;  // the file that must be there afterwards
  };
  const Case cases[] = {
      {{"check", "S.TXT", "--stats", "--format", "json", "-rS.TXT"}, 0, "\"entries\": 1", ""},
      {{"compile", "S.TXT", "-dD", "--expect=EDIT.ENG", "-v"},
       0,
       "S.TXT -> D/EDIT.ENG",
       "D/EDIT.ENG"},
      {{"convert", "S.TXT", "-oU.TXT", "--to-utf8"}, 0, "", "U.TXT"},
      {{"dump", "--output-dir=D", "EDIT.ENG"}, 0, "", "D/EDIT.ENG.TXT"},
      {{"init", "-rS.TXT", "--lang=deu", "-oN.TXT", "--fill"}, 0, "", "N.TXT"},
      {{"update", "--dry", "-r", "S.TXT", "T.TXT"}, 1, "+;= 1: \"Yes\"", ""},
      {{"status", "T.TXT", "--format=json", "--reference", "S.TXT"}, 0, "\"translated\": 1", ""},
      {{"po", "export", "S.TXT", "-oS.po", "--reference=S.TXT"}, 0, "", "S.po"},
      {{"po", "import", "--langid=deu", "-", "--output", "D.TXT"}, 0, "", "D.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    Files files;
    const RunResult run = RunMivota(files.dir().path(), c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    if (!c.written.empty()) {
      EXPECT_TRUE(ReadFile(files.dir() / c.written)) << c.written;
    }
  }
}

TEST(ToolCommandLine, TheManualPageDocumentsEveryCommandOptionAndStatus) {
  const auto page = ReadFile(std::string(MIVOTA_SOURCE_DIR) + "/man/mivota.1");
  ASSERT_TRUE(page.has_value());
  // roff writes a minus sign as "\-".
  const auto roff = [](std::string text) {
    std::string out;
    for (const char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
  };
  TempDir dir;
  const std::regex option_line("^  (?:-(.), )?\\s*--([a-z0-9-]+)");
  for (const std::string& command : kCommands) {
    SCOPED_TRACE(command);
    EXPECT_NE(page->find(".SS " + command + "\n"), std::string::npos);
    const std::string help = RunMivota(dir.path(), Args(command, {"--help"})).out;
    std::size_t listed = 0;
    for (std::size_t at = 0, end; (end = help.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = help.substr(at, end - at);
      std::smatch option;
      if (!std::regex_search(line, option, option_line)) continue;
      ++listed;
      EXPECT_NE(page->find(roff("--" + option[2].str())), std::string::npos) << line;
      if (option[1].matched) {
        EXPECT_NE(page->find(roff("-" + option[1].str())), std::string::npos) << line;
      }
    }
    EXPECT_GE(listed, 3u) << help;
  }
  for (const std::string status : {"0", "1", "2", "3"}) {
    EXPECT_NE(page->find(".B " + status + "\n"), std::string::npos) << "exit status " << status;
  }
  // The page names the licence, and no file that the package does not install.
  EXPECT_NE(page->find("MIT"), std::string::npos);
  EXPECT_EQ(page->find("README"), std::string::npos);
}

}  // namespace
}  // namespace mivota::test
