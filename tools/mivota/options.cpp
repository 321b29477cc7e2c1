/*
 * Works from a command's table of options, both to write its help text and to parse its words.
 * Parsing prints nothing: it returns the options, output places and operands, or else an exit
 * status with the text to print. A caller must look at that status before it uses the rest, and
 * passes the result to FinishWithoutRunning when it is set. A command group instead picks a
 * subcommand by its first word and hands on the words after it. Parsing goes through getopt_long
 * and its global variables, so two parses must not overlap.
 */
#include "tools/mivota/options.h"

#include <getopt.h>

#include <algorithm>

#include "mivota/version.h"
#include "textutil/path.h"
#include "tools/mivota/report.h"

namespace mivota::tool {
namespace {

// The options that every command has, after its own.
constexpr int kHelp = -1;
// Negative, to stay apart from a command's own ids, which share the field and may begin at 0, as
// kStdio of lsp does.
constexpr int kVersion = -2;
constexpr Option kCommonOptions[] = {
    {kHelp, 'h', "help", {}, "print this help and exit"},
    {kVersion, 0, "version", {}, "print the version and the licence and exit"},
};

// getopt_long knows an option by the value it returns: its short name, or for an option with a
// long name only a number beyond every byte.
int GetoptValue(const Option& option, std::size_t index) {
  // The cast keeps a byte above 127 from becoming negative, since -1 ends the scan. For lsp the
  // table is stdio, help, version, which get 256, 104 (the letter h) and 258.
  return option.short_name != 0 ? static_cast<unsigned char>(option.short_name)
                                : 256 + static_cast<int>(index);
}

// A word of the command line in a usage error, which goes to standard error.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted.append(NameForErrors(text)).push_back('\'');
  return quoted;
}

// The spelling to report: the long one when the user wrote it so or there is no other, else the
// short one.
std::string Named(const Option& option, bool as_long) {
  if (as_long || option.short_name == 0) return "--" + std::string(option.long_name);
  return std::string{'-', option.short_name};
}

}  // namespace

// True for "json", false for "text"; for any other value nothing, and only then is `error` set.
std::optional<bool> IsJsonFormat(std::string_view value, std::string& error) {
  if (value == "text" || value == "json") return value == "json";
  error = "unknown format '";
  error += NameForErrors(value);
  error += "' (text or json)";
  return std::nullopt;
}

std::string HelpText(const CommandLine& command) {
  std::string out = "Usage: mivota " + std::string(command.name) + " [OPTION]... " +
                    std::string(command.operands) + "\n" + std::string(command.summary) + "\n\n";
  std::vector<Option> all(command.options.begin(), command.options.end());
  all.insert(all.end(), std::begin(kCommonOptions), std::end(kCommonOptions));
  std::vector<std::string> names;
  std::size_t width = 0;
  for (const Option& option : all) {
    // Four blanks stand in for "-h, ", so that the long names line up.
    std::string name = option.short_name != 0 ? std::string{'-', option.short_name} + ", " : "    ";
    name += "--" + std::string(option.long_name);
    if (!option.value.empty()) name += "=" + std::string(option.value);
    width = std::max(width, name.size());
    names.push_back(std::move(name));
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The widest name gets two blanks after it. For lsp that is "    --version" with 13
    // characters, so "-h, --help" with 10 is followed by five.
    out += "  " + names[i] + std::string(width - names[i].size() + 2, ' ') +
           std::string(all[i].help) + "\n";
  }
  // The details go in as they are, so they must bring their own final newline.
  if (!command.details.empty()) out += "\n" + std::string(command.details);
  return out;
}

std::string GroupHelpText(const CommandGroup& group) {
  // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) of "literal" + a string.
  std::string out = "Usage: mivota ";
  out += group.name;
  out += " COMMAND [ARGUMENTS...]\n";
  out += group.summary;
  out += "\n\nCommands:\n";
  std::size_t width = 0;
  for (const Subcommand& sub : group.subcommands) width = std::max(width, sub.name.size());
  for (const Subcommand& sub : group.subcommands) {
    out += "  ";
    out += sub.name;
    out.append(width - sub.name.size() + 2, ' ');
    out += sub.summary;
    out += '\n';
  }
  out += "\nRun 'mivota ";
  out += group.name;
  out += " COMMAND --help' for the options of a command.\n";
  if (!group.details.empty()) {
    out += '\n';
    out += group.details;
  }
  return out;
}

int RunCommandGroup(Context& context, const CommandGroup& group,
                    std::span<const std::string_view> args) {
  ParsedCommandLine parsed;
  // Only the name is filled in, which is all that UsageErrorText reads.
  const CommandLine named = {group.name, {}, {}, {}, {}};
  if (args.empty()) {
    parsed.exit_status = kUsageError;
    parsed.err = UsageErrorText(named, "no command given");
  } else if (args[0] == "-h" || args[0] == "--help") {
    parsed.exit_status = 0;
    parsed.out = GroupHelpText(group);
  } else if (args[0] == "--version") {
    parsed.exit_status = 0;
    parsed.out = VersionText();
  } else {
    for (const Subcommand& sub : group.subcommands) {
      // The subcommand's status is returned as it is, past FinishWithoutRunning, as the subcommand
      // does its own printing.
      if (sub.name == args[0]) return sub.run(context, args.subspan(1));
    }
    std::string text = args[0].starts_with("-") ? "unknown option " : "unknown command ";
    text += Quoted(args[0]);
    parsed.exit_status = kUsageError;
    parsed.err = UsageErrorText(named, text);
  }
  return FinishWithoutRunning(parsed);
}

std::string VersionText() {
  return "mivota " MIVOTA_VERSION_STRING
         "\n"
         "Copyright (C) 2026 The Mivota developers.\n"
         "Released under the MIT licence (the file LICENSE); provided as is, without any "
         "warranty.\n";
}

ParsedCommandLine ParseCommandLine(const CommandLine& command,
                                   std::span<const std::string_view> args) {
  std::vector<Option> all(command.options.begin(), command.options.end());
  all.insert(all.end(), std::begin(kCommonOptions), std::end(kCommonOptions));

  // A leading ":" makes a missing value ':' rather than '?'; no message of getopt's own.
  std::string short_options = ":";
  std::vector<std::string> long_names;
  // getopt_long needs names that end in a null byte, which a string_view does not promise. All
  // copies are made before the next loop takes their addresses, because a growing vector would
  // move the strings.
  for (const Option& option : all) long_names.emplace_back(option.long_name);
  std::vector<::option> long_options;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const bool takes_value = !all[i].value.empty();
    if (all[i].short_name != 0) {
      short_options += all[i].short_name;
      if (takes_value) short_options += ':';
    }
    // With a null flag pointer getopt_long returns the value given here instead of storing it.
    long_options.push_back({long_names[i].c_str(), takes_value ? required_argument : no_argument,
                            nullptr, GetoptValue(all[i], i)});
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  // getopt_long puts the operands behind the options in this copy.
  std::vector<std::string> words = {"mivota " + std::string(command.name)};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Taken only once `words` is complete, for the same reason as with the long names.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  ParsedCommandLine parsed;
  // The command does not run: nothing of what was parsed counts.
  const auto finish = [&parsed](int status, std::string out, std::string err) {
    parsed.options.clear();
    parsed.output.reset();
    parsed.output_dir.reset();
    parsed.exit_status = status;
    parsed.out = std::move(out);
    parsed.err = std::move(err);
  };
  const auto usage_error = [&](std::string_view text) {
    finish(kUsageError, "", UsageErrorText(command, text));
  };
  opterr = 0;
  optind = 0;  // a fresh scan, however often this runs
  for (;;) {
    const int c =
        ::getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), nullptr);
    if (c == -1) break;
    // The word the fault lies in, when the scan has moved past it.
    const std::string_view word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    const bool as_long = word.starts_with("--");
    // On a fault `c` is only '?' or ':', and optopt tells which option it was. It is 0 for a long
    // name that is unknown or ambiguous, which matches no option.
    const auto found = std::find_if(all.begin(), all.end(), [&](const Option& option) {
      return GetoptValue(option, static_cast<std::size_t>(&option - all.data())) ==
             (c == '?' || c == ':' ? optopt : c);
    });
    if (c == ':') {
      usage_error(found == all.end()
                      ? "an option needs a value"
                      : "option " + Quoted(Named(*found, as_long)) + " needs a value");
      return parsed;
    }
    if (c == '?') {
      if (found != all.end()) {
        // A long option without a value given one: "--json=x".
        usage_error("option " + Quoted(Named(*found, true)) + " takes no value");
      } else if (optopt != 0) {
        usage_error("unknown option " + Quoted(std::string{'-', static_cast<char>(optopt)}));
      } else {
        const std::string_view name = word.substr(0, word.find('='));
        std::string candidates;
        for (const Option& option : all) {
          // Collects what an abbreviation could mean. In a command with both --output and
          // --output-dir, "--out" finds two, and the comma between them marks it as ambiguous.
          if (("--" + std::string(option.long_name)).starts_with(name)) {
            candidates += (candidates.empty() ? "" : ", ") + Named(option, true);
          }
        }
        if (candidates.find(',') != std::string::npos) {
          usage_error("option " + Quoted(name) + " is ambiguous: " + candidates);
        } else {
          usage_error("unknown option " + Quoted(name));
        }
      }
      return parsed;
    }
    // Ends the scan at once, so faults in later words go unreported, while a fault in an earlier
    // word has already won.
    if (found->id == kHelp || found->id == kVersion) {
      finish(0, found->id == kHelp ? HelpText(command) : VersionText(), "");
      return parsed;
    }
    // An option without a value and one given an empty value both arrive as an empty string.
    const std::string value = optarg != nullptr ? optarg : "";
    if (found->kind == OptionKind::kPlain) {
      // Kept in the order of the command line, repeats included.
      parsed.options.push_back({found->id, value});
      continue;
    }
    const bool to_file = found->kind == OptionKind::kOutput;
    std::optional<std::string>& slot = to_file ? parsed.output : parsed.output_dir;
    const std::string name = "--" + std::string(found->long_name);
    // A second one is refused even when it names the same place.
    if (slot) {
      usage_error(name + " given twice");
      return parsed;
    }
    // For --output "-" passes, and any other value must have a file name as its last part; for
    // --output-dir only an empty value is refused.
    if (to_file ? value != "-" && SplitPath(value).name.empty() : value.empty()) {
      usage_error(name + (to_file ? " needs a file name" : " needs a directory"));
      return parsed;
    }
    slot = value;
  }
  // Checked after the scan, so the order of the two does not matter.
  if (parsed.output && parsed.output_dir) {
    usage_error("give one of --output and --output-dir");
    return parsed;
  }
  // By now the scan has moved the operands to the end: "a --stdio b" leaves a and b. Words after
  // "--" land here too, even with a leading dash.
  for (int i = optind; i < argc; ++i) parsed.operands.emplace_back(argv[i]);
  return parsed;
}

// At most one of the two texts is filled by the parsers here.
int FinishWithoutRunning(const ParsedCommandLine& parsed) {
  PrintOut(parsed.out);
  PrintError(parsed.err);
  return parsed.exit_status.value_or(0);
}

std::string UsageErrorText(const CommandLine& command, std::string_view text) {
  const std::string name(command.name);
  return "mivota " + name + ": " + std::string(text) + "\nTry 'mivota " + name +
         " --help' for more information.\n";
}

// For faults that a command finds itself after parsing, such as operands given to lsp.
int UsageError(const CommandLine& command, std::string_view text) {
  PrintError(UsageErrorText(command, text));
  return kUsageError;
}

}  // namespace mivota::tool
