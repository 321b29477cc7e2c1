// mivota: companion command of the compiler. `mivota COMMAND ...` runs one subcommand.
#include <unistd.h>

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/posix_platform.h"
#include "tools/mivota/commands.h"
#include "tools/mivota/options.h"
#include "tools/mivota/output.h"
#include "tools/mivota/report.h"

namespace mivota::tool {
namespace {

std::string HelpOfAll() {
  std::string out =
      "Usage: mivota COMMAND [ARGUMENTS...]\n"
      "       mivota --help | --version\n"
      "\n"
      "Companion tools for language sources and the language files mivotac writes.\n"
      "\n"
      "Commands:\n";
  for (const Command& command : Commands()) {
    std::string name(command.name);
    name.resize(std::max<std::size_t>(name.size(), 10), ' ');
    out += "  ";
    out += name;
    out += ' ';
    out += command.summary;
    out += '\n';
  }
  out +=
      "\nRun 'mivota COMMAND --help' for the options of a command. Each COMMAND also takes\n"
      "--help and --version.\n";
  return out;
}

int Main(Context& context, std::span<const std::string_view> args) {
  if (args.empty()) {
    PrintError(HelpOfAll());
    return kUsageError;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    PrintOut(HelpOfAll());
    return 0;
  }
  if (args[0] == "--version") {
    PrintOut(VersionText());
    return 0;
  }
  for (const Command& command : Commands()) {
    if (command.name == args[0]) return command.run(context, args.subspan(1));
  }
  std::string report = "mivota: unknown command '";
  report += NameForErrors(args[0]);
  report += "'\nTry 'mivota --help' for more information.\n";
  PrintError(report);
  return kUsageError;
}

// Exhausted memory, wherever an allocation fails: operator new calls this instead of throwing.
// The report needs no memory; besides main, this is the one place that ends the process.
[[noreturn]] void OnExhaustedMemory() {
  FileReplacement::DropEveryPendingName();
  Stream::Output().Flush();
  static constexpr std::string_view kReport = "mivota: out of memory\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kReport.data(), kReport.size());
  ::_exit(1);
}

}  // namespace
}  // namespace mivota::tool

int main(int argc, char** argv) {
  std::set_new_handler(mivota::tool::OnExhaustedMemory);
  // The one platform of the run (which lets a closed pipe and a file-size limit show as failed
  // writes, which the commands report), handed to the command with the standard streams.
  mivota::PosixPlatform platform;
  mivota::tool::Stream::Bind(&platform);
  mivota::tool::Context context{platform, mivota::tool::Stream::Output(),
                                mivota::tool::Stream::Error()};
  std::vector<std::string_view> args(argv + 1, argv + argc);
  return mivota::tool::FinishOutput(mivota::tool::Main(context, args));
}
