// The one command-line grammar of every mivota command, that of getopt_long: long options as
// --opt=value and --opt value, short ones as -o value and -ovalue, options and operands in any
// order, "--" ends the options and "-" is an operand. -h and --help anywhere print the command's
// usage with each of its options, --version the version; an unknown option or a missing value is
// a usage error (exit status 2).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mivota/context.h"

namespace mivota::tool {

inline constexpr int kUsageError = 2;

// What the parser itself knows of an option. The output options share their rules: each is given
// at most once, --output names a file ('-': standard output), --output-dir a directory, and a
// command that has both takes one of them.
enum class OptionKind {
  kPlain,      // the command takes the value as it likes
  kOutput,     // --output FILE: ParsedCommandLine::output
  kOutputDir,  // --output-dir DIR: ParsedCommandLine::output_dir
};

struct Option {
  int id;                      // what the command knows the option by
  char short_name;             // 0 for none
  std::string_view long_name;  // without the dashes
  std::string_view value;      // the value's name in --help ("FILE"); empty: the option takes none
  std::string_view help;       // one line
  OptionKind kind = OptionKind::kPlain;
};

struct CommandLine {
  std::string_view name;      // "check"
  std::string_view operands;  // for the usage line: "SOURCE..."
  std::string_view summary;   // one line: what the command does
  std::span<const Option> options;
  std::string_view details;  // what follows the options in --help: operands, exit status
};

struct ParsedCommandLine {
  struct Value {
    int id;
    std::string value;  // empty for an option without one
  };
  std::vector<Value> options;  // in the order given, but the output options
  std::vector<std::string> operands;
  std::optional<std::string> output;      // the value of the kOutput option, when given
  std::optional<std::string> output_dir;  // the value of the kOutputDir option, when given

  // Set when the command is not to run: --help or --version was given (status 0, the text is
  // `out`), or the command line is wrong (status kUsageError, the report is `err`).
  std::optional<int> exit_status;
  std::string out;
  std::string err;
};

// A command made of subcommands, each a command of its own whose CommandLine names both words
// ("po export", "po import").
struct Subcommand {
  std::string_view name;     // "export"
  std::string_view summary;  // one line for the group's --help
  // Runs the subcommand with the arguments after its name; returns the exit status.
  int (*run)(Context& context, std::span<const std::string_view> args);
};

struct CommandGroup {
  std::string_view name;     // "po"
  std::string_view summary;  // one line: what its subcommands do
  std::span<const Subcommand> subcommands;
  std::string_view details;  // what follows the list of subcommands in --help
};

// Runs the subcommand that args[0] names with the arguments after it. -h or --help in its place
// prints the group's usage with each subcommand, --version the version; no subcommand, or one
// that the group lacks, is a usage error.
int RunCommandGroup(Context& context, const CommandGroup& group,
                    std::span<const std::string_view> args);

// The --help text of `group`.
std::string GroupHelpText(const CommandGroup& group);

// Parses the arguments after the command's name (`args`, as the shell passed them).
ParsedCommandLine ParseCommandLine(const CommandLine& command,
                                   std::span<const std::string_view> args);

// Prints what `parsed` holds for standard output and standard error and returns its exit status.
int FinishWithoutRunning(const ParsedCommandLine& parsed);

// The report of a usage error: `text` and how to get help.
std::string UsageErrorText(const CommandLine& command, std::string_view text);

// A usage error found by the command itself: prints UsageErrorText on standard error and returns
// kUsageError.
int UsageError(const CommandLine& command, std::string_view text);

// The value of a --format option: true for "json", false for "text". Any other value is a usage
// error, reported in `error`.
std::optional<bool> IsJsonFormat(std::string_view value, std::string& error);

// The --help text of `command`.
std::string HelpText(const CommandLine& command);

// The lines of `mivota --version`.
std::string VersionText();

}  // namespace mivota::tool
