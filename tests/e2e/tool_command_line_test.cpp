// The command line of every mivota command, through the real binary: the shared grammar wired
// into each command, and the manual pages that document every option a --help lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tools/check/source_check.h"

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
const std::vector<std::string> kCommands = {"check",     "compile", "convert", "dump",
                                            "init",      "update",  "status",  "po export",
                                            "po import", "pseudo",  "lsp"};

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
      {{"pseudo", "-lxa", "--encoding", "cp437", "S.TXT", "--output=P.TXT"}, 0, "", "P.TXT"},
      // Without messages: the input ends before shutdown.
      {{"lsp", "--stdio"}, 1, "", ""},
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

// The manual pages, man/<name>.<section>, as a map from "name(section)" to the page's text.
std::map<std::string, std::string> ManualPages() {
  std::map<std::string, std::string> pages;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(MIVOTA_SOURCE_DIR) + "/man")) {
    const std::string name = entry.path().stem().string();
    const std::string section = entry.path().extension().string().substr(1);
    pages[name + "(" + section + ")"] = ReadFile(entry.path().string()).value_or("");
  }
  return pages;
}

// The lines of the section `title` of a page (".SH TITLE" up to the next .SH).
std::string Section(const std::string& page, const std::string& title) {
  const std::size_t start = page.find(".SH " + title + "\n");
  if (start == std::string::npos) return "";
  const std::size_t end = page.find("\n.SH ", start);
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

// roff writes a minus sign as "\-".
std::string Roff(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// The page of a command: "po export" and "po import" share mivota-po(1).
std::string PageOf(const std::string& command) {
  return "mivota-" + command.substr(0, command.find(' ')) + "(1)";
}

// Every command has a page of its own: its name line, every option its --help lists, the exit
// statuses its --help names and no other, and examples that are commands of it.
TEST(ToolCommandLine, EachCommandsPageDocumentsEveryOptionStatusAndExample) {
  const auto pages = ManualPages();
  TempDir dir;
  const std::regex option_line("^  (?:-(.), )?\\s*--([a-z0-9-]+)");
  for (const std::string& command : kCommands) {
    SCOPED_TRACE(command);
    const std::string name = PageOf(command);
    ASSERT_TRUE(pages.contains(name)) << name;
    const std::string& page = pages.at(name);
    const std::string word = command.substr(0, command.find(' '));
    EXPECT_NE(Section(page, "NAME").find(Roff("mivota-" + word) + " \\- "), std::string::npos);
    EXPECT_NE(Section(page, "SYNOPSIS").find(".B mivota " + command), std::string::npos);
    EXPECT_NE(Section(page, "DESCRIPTION"), "");

    const std::string help = RunMivota(dir.path(), Args(command, {"--help"})).out;
    std::size_t listed = 0;
    for (std::size_t at = 0, end; (end = help.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = help.substr(at, end - at);
      std::smatch option;
      if (!std::regex_search(line, option, option_line)) continue;
      ++listed;
      EXPECT_NE(page.find(Roff("--" + option[2].str())), std::string::npos) << line;
      if (option[1].matched) {
        EXPECT_NE(page.find(Roff("-" + option[1].str())), std::string::npos) << line;
      }
    }
    EXPECT_GE(listed, 3u) << help;

    // The statuses of the help's last paragraph, and those of the page.
    std::set<std::string> in_help, in_page;
    const std::string statuses = help.substr(help.find("Exit status:"));
    const std::regex digit("\\b[0-9]\\b"), status_item("\\n\\.TP\\n\\.B ([0-9])\\n");
    for (std::sregex_iterator it(statuses.begin(), statuses.end(), digit), end; it != end; ++it) {
      in_help.insert(it->str());
    }
    const std::string exit_status = Section(page, "EXIT STATUS");
    for (std::sregex_iterator it(exit_status.begin(), exit_status.end(), status_item), end;
         it != end; ++it) {
      in_page.insert((*it)[1].str());
    }
    EXPECT_EQ(in_page, in_help) << statuses;

    // Each example is a command line in bold, below .TP (or .TQ), that the text under it tells.
    const std::string examples = Section(page, "EXAMPLES");
    const std::regex example("\\n\\.T[PQ]\\n([^\\n]*)");
    std::size_t ours = 0;
    for (std::sregex_iterator it(examples.begin(), examples.end(), example), end; it != end; ++it) {
      const std::string line = (*it)[1].str();
      EXPECT_TRUE(line.starts_with(".B ")) << line;
      if (line.starts_with(".B mivota " + command)) ++ours;
    }
    EXPECT_GE(ours, 1u) << "no example runs mivota " << command;
  }
}

// mivota(1) lists the page of every command, mivota-source(5) every code of mivota check, and
// every page names the licence and refers only to pages that are there.
TEST(ToolCommandLine, TheManualPagesAreOneSetThatReachesEveryCommandAndCode) {
  const auto pages = ManualPages();
  ASSERT_TRUE(pages.contains("mivota(1)"));
  const std::string commands = Section(pages.at("mivota(1)"), "COMMANDS");
  for (const std::string& command : kCommands) {
    const std::string name = PageOf(command);
    const std::string reference = ".BR " + Roff(name.substr(0, name.find('('))) + " (1)\n";
    EXPECT_NE(commands.find(reference), std::string::npos) << name;
  }

  ASSERT_TRUE(pages.contains("mivota-source(5)"));
  const std::string codes = Section(pages.at("mivota-source(5)"), "CHECK CODES");
  for (const tool::FindingKind& kind : tool::kFindingKinds) {
    const std::string code = Roff(std::string(kind.name));
    const std::regex item("\\n\\.TP\\n\\.B ([^\\n]*\\\\fB)?" +
                          std::regex_replace(code, std::regex("\\\\"), "\\\\") + "(\\\\fR|\\n)");
    EXPECT_TRUE(std::regex_search(codes, item)) << kind.name;
  }

  // Pages of other projects that these name.
  const std::set<std::string> outside = {"getopt_long(3)", "patch(1)", "msgfmt(1)", "msginit(1)",
                                         "msgmerge(1)"};
  const std::regex reference("^\\.BR ([a-z_\\\\-]+) \\(([1-9])\\)", std::regex::multiline);
  for (const auto& [name, page] : pages) {
    SCOPED_TRACE(name);
    // The page names the licence, and no file that the package does not install.
    EXPECT_NE(page.find("MIT"), std::string::npos);
    EXPECT_EQ(page.find("README"), std::string::npos);
    for (std::sregex_iterator it(page.begin(), page.end(), reference), end; it != end; ++it) {
      const std::string target =
          std::regex_replace((*it)[1].str(), std::regex("\\\\-"), "-") + "(" + (*it)[2].str() + ")";
      EXPECT_TRUE(pages.contains(target) || outside.contains(target)) << target;
    }
  }

  // The pages that the --help of a command points to are there.
  TempDir dir;
  const std::regex named("\\b(mivota[a-z-]*)\\(([1-9])\\)");
  for (const std::string& command : kCommands) {
    const std::string help = RunMivota(dir.path(), Args(command, {"--help"})).out;
    for (std::sregex_iterator it(help.begin(), help.end(), named), end; it != end; ++it) {
      EXPECT_TRUE(pages.contains(it->str())) << command << " --help names " << it->str();
    }
  }
}

}  // namespace
}  // namespace mivota::test
