// mivota convert: a language source between code page 437 with CR LF line ends, which mivotac
// reads, and UTF-8 with LF line ends, for editing. Converting to UTF-8 and back gives the same
// bytes when every line of the source ended in CR LF.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/posix_platform.h"
#include "textutil/cp437.h"
#include "textutil/path.h"
#include "tools/mivota/commands.h"
#include "tools/mivota/input.h"
#include "tools/mivota/options.h"
#include "tools/mivota/output.h"
#include "tools/mivota/report.h"

namespace mivota::tool {
namespace {

enum OptionId { kToCp437, kToUtf8, kOutput };

constexpr Option kOptions[] = {
    {kToCp437, 0, "to-cp437", {}, "UTF-8 (any line ends) to code page 437 with CR LF"},
    {kToUtf8, 0, "to-utf8", {}, "code page 437 to UTF-8 with LF, for editing"},
    {kOutput, 'o', "output", "FILE",
     "write to FILE, replaced all or nothing ('-': standard output)"},
};

constexpr CommandLine kCommandLine = {
    "convert",
    "--to-cp437|--to-utf8 IN",
    "Convert a language source between code page 437, which mivotac reads, and UTF-8.",
    kOptions,
    "IN is a file, '-' for standard input, a FIFO or a device. Without --output the result goes\n"
    "to standard output. A character that code page 437 cannot hold, and invalid UTF-8, is\n"
    "reported as IN:LINE:COL: error: TEXT, and nothing is written.\n"
    "\n"
    "Exit status: 0 when converted, 1 when the input cannot be converted, read or written, 2 for\n"
    "bad usage.\n",
};

// Code page 437 to UTF-8; CR LF and a lone CR become LF, every other byte its character.
std::string ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      out += '\n';
    } else {
      AppendUtf8(out, Cp437ToUnicode(c));
    }
  }
  return out;
}

}  // namespace

int RunConvert(std::span<const std::string_view> args) {
  const ParsedCommandLine parsed = ParseCommandLine(kCommandLine, args);
  if (parsed.exit_status) return FinishWithoutRunning(parsed);
  std::optional<bool> to_cp437;
  std::optional<std::string> out;
  for (const ParsedCommandLine::Value& option : parsed.options) {
    if (option.id == kOutput) {
      if (out) return UsageError(kCommandLine, "--output given twice");
      out = option.value;
      if (SplitPath(*out).name.empty())
        return UsageError(kCommandLine, "--output needs a file name");
    } else {
      if (to_cp437) return UsageError(kCommandLine, "give one of --to-cp437 and --to-utf8");
      to_cp437 = option.id == kToCp437;
    }
  }
  if (!to_cp437) return UsageError(kCommandLine, "give --to-cp437 or --to-utf8");
  if (parsed.operands.empty()) return UsageError(kCommandLine, "no IN given");
  if (parsed.operands.size() > 1) return UsageError(kCommandLine, "more than one IN");
  const std::string& in = parsed.operands.front();

  PosixPlatform platform;
  Input input = Input::Open(platform, in);
  if (!input.is_open()) {
    PrintError(SystemFailure(in, "cannot open", input.open_error()));
    return 1;
  }
  std::string bytes;
  if (!input.ReadAll(bytes)) {
    PrintError(SystemFailure(in, "cannot read", input.read_error()));
    return 1;
  }
  std::vector<Utf8ToCp437::Problem> problems;
  std::string result;
  if (*to_cp437) {
    problems = Utf8ToCp437().Convert(bytes, true, result);
  } else {
    result = ToUtf8(bytes);
  }
  if (!problems.empty()) {
    std::string report;
    for (const Utf8ToCp437::Problem& p : problems)
      report += AtPlace(in, p.line, p.column, Severity::kError, p.text);
    PrintError(report);
    return 1;
  }
  if (auto failure = WriteOutput(out.value_or("-"), result, FileReplacement::Naming::kUserNamed)) {
    PrintError(*failure);
    return 1;
  }
  return 0;
}

}  // namespace mivota::tool
