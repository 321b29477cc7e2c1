// mivota: companion command of the compiler. `mivota COMMAND ...` runs one subcommand.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mivota/commands.h"
#include "tools/mivota/options.h"

namespace mivota::tool {
namespace {

void PrintHelp(std::FILE* out) {
  std::fputs(
      "Usage: mivota COMMAND [ARGUMENTS...]\n"
      "       mivota --help | --version\n"
      "\n"
      "Companion tools for language sources and the language files mivotac writes.\n"
      "\n"
      "Commands:\n",
      out);
  for (const Command& command : Commands()) {
    std::fprintf(out, "  %-10.*s %.*s\n", static_cast<int>(command.name.size()),
                 command.name.data(), static_cast<int>(command.summary.size()),
                 command.summary.data());
  }
  std::fputs(
      "\nRun 'mivota COMMAND --help' for the options of a command. Each COMMAND also takes\n"
      "--help and --version.\n",
      out);
}

int Main(std::span<const std::string_view> args) {
  if (args.empty()) {
    PrintHelp(stderr);
    return kUsageError;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    PrintHelp(stdout);
    return 0;
  }
  if (args[0] == "--version") {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
  }
  for (const Command& command : Commands()) {
    if (command.name == args[0]) return command.run(args.subspan(1));
  }
  std::fprintf(stderr,
               "mivota: unknown command '%.*s'\nTry 'mivota --help' for more information.\n",
               static_cast<int>(args[0].size()), args[0].data());
  return kUsageError;
}

}  // namespace
}  // namespace mivota::tool

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  return mivota::tool::Main(args);
}
