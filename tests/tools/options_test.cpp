// The command-line grammar that every mivota command shares, on a command made for the test.
#include "tools/mivota/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mivota/version.h"

namespace mivota::tool {
namespace {

// The enumerators are unscoped so that they convert to the int ids in Values. The first is 0, so
// an id of 0 is an ordinary option and can't serve as "none".
enum { kOutput, kFlag, kLevel, kLength };

// A short letter of 0 leaves an option with its long form alone, and an empty argument name makes
// it a switch, which is why --flag=yes is refused. "level" and "length" share their first two
// letters on purpose: --le fits both, while --out and --fl each fit one name. No entry has a kind,
// so --output may repeat here and may be empty.
constexpr Option kOptions[] = {
    {kOutput, 'o', "output", "FILE", "write to FILE"},
    {kFlag, 0, "flag", {}, "a switch"},
    {kLevel, 'l', "level", "N", "a number"},
    {kLength, 0, "length", "N", "another number"},
};

constexpr CommandLine kCommand = {"try", "ARG...", "A command for the test.", kOptions,
                                  "What follows the options.\n"};

// Builds the whole of the expected error output, so a case states just the reason. The name "try"
// is spelled out and must stay equal to the name in kCommand and kWriter.
std::string Usage(std::string_view error) {
  return "mivota try: " + std::string(error) + "\nTry 'mivota try --help' for more information.\n";
}

TEST(ParseCommandLine, TakesEveryFormOfGetoptLong) {
  using Values = std::vector<std::pair<int, std::string>>;
  struct Case {
    std::string what;
    std::vector<std::string_view> args;
    // Pairs of id and value in the order given, repeats included; a switch has an empty value.
    Values options;
    std::vector<std::string> operands;
    // Empty when the command should go on, 0 after help or version, 2 after a usage error.
    std::optional<int> exit_status;
    std::string out;
    std::string err;
  };
  // A refusal, help or version leaves options and operands empty, even those read earlier: "a" is
  // dropped when --output ends the line without a value. Help also wins over an unknown option
  // behind it, as in -h --bogus. An empty value after "=" counts as a value, not as a missing one.
  const Case cases[] = {
      {"--opt=value", {"--output=X", "a"}, {{kOutput, "X"}}, {"a"}, {}, "", ""},
      {"--opt value", {"--output", "X", "a"}, {{kOutput, "X"}}, {"a"}, {}, "", ""},
      {"-o value", {"-o", "X", "a"}, {{kOutput, "X"}}, {"a"}, {}, "", ""},
      {"-ovalue", {"a", "-oX"}, {{kOutput, "X"}}, {"a"}, {}, "", ""},
      {"a unique abbreviation", {"--out=X", "--fl"}, {{kOutput, "X"}, {kFlag, ""}}, {}, {}, "", ""},
      {"options between operands",
       {"a", "--flag", "b", "-l3"},
       {{kFlag, ""}, {kLevel, "3"}},
       {"a", "b"},
       {},
       "",
       ""},
      {"repeated options, in order",
       {"-oA", "--output=B"},
       {{kOutput, "A"}, {kOutput, "B"}},
       {},
       {},
       "",
       ""},
      {"-- ends the options",
       {"--flag", "--", "-o", "--help"},
       {{kFlag, ""}},
       {"-o", "--help"},
       {},
       "",
       ""},
      {"- is an operand", {"-", "-o-"}, {{kOutput, "-"}}, {"-"}, {}, "", ""},
      {"an empty value", {"--output="}, {{kOutput, ""}}, {}, {}, "", ""},
      {"--help after other arguments", {"a", "-oX", "--help"}, {}, {}, 0, HelpText(kCommand), ""},
      {"-h", {"-h", "--bogus"}, {}, {}, 0, HelpText(kCommand), ""},
      {"--version", {"a", "--version"}, {}, {}, 0, VersionText(), ""},
      {"an unknown long option",
       {"a", "--bogus=1"},
       {},
       {},
       2,
       "",
       Usage("unknown option '--bogus'")},
      {"an unknown short option", {"-x"}, {}, {}, 2, "", Usage("unknown option '-x'")},
      {"a missing value of a long option",
       {"a", "--output"},
       {},
       {},
       2,
       "",
       Usage("option '--output' needs a value")},
      {"a missing value of a short option",
       {"a", "-o"},
       {},
       {},
       2,
       "",
       Usage("option '-o' needs a value")},
      {"a value for an option without one",
       {"--flag=yes"},
       {},
       {},
       2,
       "",
       Usage("option '--flag' takes no value")},
      {"an ambiguous abbreviation",
       {"--le=1"},
       {},
       {},
       2,
       "",
       Usage("option '--le' is ambiguous: --level, --length")},
  };
  // Each case parses afresh after the one before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ParsedCommandLine parsed = ParseCommandLine(kCommand, c.args);
    Values options;
    // Rebuilt as pairs so that one comparison covers ids, values, order and number.
    for (const auto& option : parsed.options) options.emplace_back(option.id, option.value);
    EXPECT_EQ(options, c.options);
    EXPECT_EQ(parsed.operands, c.operands);
    EXPECT_EQ(parsed.exit_status, c.exit_status);
    EXPECT_EQ(parsed.out, c.out);
    EXPECT_EQ(parsed.err, c.err);
  }
}

// --output and --output-dir: the rules of every command that writes, in one wording.
TEST(ParseCommandLine, TheOutputOptionsFollowOneRule) {
  enum { kFile, kDir, kOther };
  // Static, since the constexpr kWriter below refers to this array and a constant may only refer
  // to static storage. The kinds send the two values to parsed.output and parsed.output_dir.
  static constexpr Option kWriting[] = {
      {kFile, 'o', "output", "FILE", "write to FILE", OptionKind::kOutput},
      {kDir, 'd', "output-dir", "DIR", "write into DIR", OptionKind::kOutputDir},
      {kOther, 0, "other", "X", "a value"},
  };
  static constexpr CommandLine kWriter = {"try", "ARG...", "A command for the test.", kWriting, ""};
  struct Case {
    std::vector<std::string_view> args;
    std::optional<std::string> output;
    std::optional<std::string> output_dir;
    std::string err;
  };
  // A trailing slash rules out a file name but stays in a directory as typed. "-" is a valid
  // output and still conflicts with --output-dir. After a refusal both values are empty, so -oA
  // followed by --output=B keeps neither.
  const Case cases[] = {
      {{"-oX", "a"}, "X", {}, ""},
      {{"--output", "-"}, "-", {}, ""},
      {{"--output=dir/X"}, "dir/X", {}, ""},
      {{"-d", "out"}, {}, "out", ""},
      {{"--output-dir=out/"}, {}, "out/", ""},
      {{"-oA", "--output=B"}, {}, {}, Usage("--output given twice")},
      {{"-dA", "-dB"}, {}, {}, Usage("--output-dir given twice")},
      {{"-o", "dir/"}, {}, {}, Usage("--output needs a file name")},
      {{"--output="}, {}, {}, Usage("--output needs a file name")},
      {{"--output-dir="}, {}, {}, Usage("--output-dir needs a directory")},
      {{"-oA", "-dB"}, {}, {}, Usage("give one of --output and --output-dir")},
      {{"-dB", "--output=-"}, {}, {}, Usage("give one of --output and --output-dir")},
  };
  for (const Case& c : cases) {
    // Labels the case by its first argument, so args must not be empty.
    SCOPED_TRACE(std::string(c.args.front()));
    const ParsedCommandLine parsed = ParseCommandLine(kWriter, c.args);
    EXPECT_EQ(parsed.output, c.output);
    EXPECT_EQ(parsed.output_dir, c.output_dir);
    EXPECT_EQ(parsed.err, c.err);
    // The status follows from err: no message means the line was accepted.
    EXPECT_EQ(parsed.exit_status, c.err.empty() ? std::nullopt : std::optional(kUsageError));
    EXPECT_TRUE(parsed.options.empty());  // the command finds them apart from its own
  }
}

TEST(ParseCommandLine, HelpListsEveryOptionOnALineOfItsOwn) {
  // Descriptions start two spaces after the longest entry, "-o, --output=FILE", so a longer option
  // in kOptions moves each of them. Help and version come last without being in the table.
  EXPECT_EQ(HelpText(kCommand),
            "Usage: mivota try [OPTION]... ARG...\n"
            "A command for the test.\n"
            "\n"
            "  -o, --output=FILE  write to FILE\n"
            "      --flag         a switch\n"
            "  -l, --level=N      a number\n"
            "      --length=N     another number\n"
            "  -h, --help         print this help and exit\n"
            "      --version      print the version and the licence and exit\n"
            "\n"
            "What follows the options.\n");
}

TEST(ParseCommandLine, VersionNamesTheLicence) {
  const std::string version = VersionText();
  // Compares the first line without its newline. The two literals join at compile time, so the
  // macro must be a string literal.
  EXPECT_EQ(version.substr(0, version.find('\n')), "mivota " MIVOTA_VERSION_STRING);
  EXPECT_NE(version.find("MIT licence"), std::string::npos) << version;
}

}  // namespace
}  // namespace mivota::tool
