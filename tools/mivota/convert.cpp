// mivota convert: a language source between code page 437 with CR LF line ends, which mivotac
// reads, and UTF-8 with LF line ends, for editing. Converting to UTF-8 and back gives the same
// bytes when every line of the source ended in CR LF. --crlf gives the lines of a code page 437
// source saved with LF line ends the CR LF that mivotac needs.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "textutil/cp437.h"
#include "textutil/path.h"
#include "tools/mivota/commands.h"
#include "tools/mivota/input.h"
#include "tools/mivota/options.h"
#include "tools/mivota/output.h"
#include "tools/mivota/report.h"

namespace mivota::tool {
namespace {

enum OptionId { kToCp437, kToUtf8, kCrLf, kOutput };

// What a conversion makes of its input.
enum class Conversion { kToCp437, kToUtf8, kCrLf };

constexpr Option kOptions[] = {
    {kToCp437, 0, "to-cp437", {}, "UTF-8 (any line ends) to code page 437 with CR LF"},
    {kToUtf8, 0, "to-utf8", {}, "code page 437 to UTF-8 with LF, for editing"},
    {kCrLf, 0, "crlf", {}, "code page 437 with LF line ends to the same with CR LF"},
    {kOutput, 'o', "output", "FILE",
     "write to FILE, replaced all or nothing ('-': standard output)", OptionKind::kOutput},
};

constexpr CommandLine kCommandLine = {
    "convert",
    "--to-cp437|--to-utf8|--crlf IN",
    "Convert a language source between code page 437, which mivotac reads, and UTF-8.",
    kOptions,
    "IN is a file, '-' for standard input, a FIFO or a device. Without --output the result goes\n"
    "to standard output. A character that code page 437 cannot hold, and invalid UTF-8, is\n"
    "reported as IN:LINE:COL: error: TEXT, and no file is written (standard output may have\n"
    "had the part before it). --crlf writes the bytes of IN with a CR before every LF that has\n"
    "none; IN may be FILE itself, which is then converted in place.\n"
    "\n"
    "Exit status: 0 when converted, 1 when the input cannot be converted, read or written, 2 for\n"
    "bad usage.\n",
};

// Errors of one input shown at most; the rest are counted.
constexpr std::uint64_t kShownProblems = 1000;

// The input is read in blocks of this size and each block's bytes go out converted.
constexpr std::size_t kBlockSize = 64 * 1024;

// Bytes with a CR put before every LF that follows no CR, taken in pieces of any size: a line
// that mivotac would read on past its LF ends there. Every other byte stays.
class LoneLfToCrLf {
 public:
  void Convert(std::string_view piece, std::string& out) {
    for (const char c : piece) {
      if (c == '\n' && !after_cr_) out += '\r';
      out += c;
      after_cr_ = c == '\r';
    }
  }

 private:
  bool after_cr_ = false;
};

}  // namespace

int RunConvert(Context& context, std::span<const std::string_view> args) {
  const ParsedCommandLine parsed = ParseCommandLine(kCommandLine, args);
  if (parsed.exit_status) return FinishWithoutRunning(parsed);
  std::optional<Conversion> conversion;
  const std::optional<std::string>& out = parsed.output;
  for (const ParsedCommandLine::Value& option : parsed.options) {
    if (conversion) {
      return UsageError(kCommandLine, "give one of --to-cp437, --to-utf8 and --crlf");
    }
    conversion = option.id == kToCp437  ? Conversion::kToCp437
                 : option.id == kToUtf8 ? Conversion::kToUtf8
                                        : Conversion::kCrLf;
  }
  if (!conversion) return UsageError(kCommandLine, "give --to-cp437, --to-utf8 or --crlf");
  const bool to_cp437 = conversion != Conversion::kToUtf8;
  if (parsed.operands.empty()) return UsageError(kCommandLine, "no IN given");
  if (parsed.operands.size() > 1) return UsageError(kCommandLine, "more than one IN");
  const std::string& in = parsed.operands.front();

  Platform& platform = context.platform;
  // A file converted in place is locked from before it is read until after its rename.
  RewriteLock lock(platform);
  if (out && IsAnInput(platform, *out, {&in, 1})) {
    if (auto failure = lock.Lock(in)) {
      PrintError(*failure);
      return 1;
    }
  }
  Input input = Input::Open(platform, in);
  if (!input.is_open()) {
    PrintError(SystemFailure(in, "cannot open", input.open_error()));
    return 1;
  }
  if (auto failure = lock.CheckRead(input.identity(), in)) {
    PrintError(*failure);
    return 1;
  }
  OutputFile output(platform);
  if (auto failure = output.Begin(out.value_or("-"), OutputNaming::kUserNamed,
                                  to_cp437 ? Text::kCp437 : Text::kUtf8)) {
    PrintError(*failure);
    return 1;
  }
  // Once the input proves unconvertible nothing more is written, and a file is not made; the
  // rest is still read for its errors.
  Utf8ToCp437 to_cp437_converter(kShownProblems);
  Cp437ToUtf8 to_utf8_converter;
  LoneLfToCrLf crlf_converter;
  std::vector<Utf8ToCp437::Problem> problems;
  std::string converted;
  auto block = std::make_unique_for_overwrite<char[]>(kBlockSize);
  for (bool last = false; !last;) {
    const std::optional<std::size_t> n = input.bytes().Read(block.get(), kBlockSize);
    if (!n) {
      const int error = input.read_error();
      output.Abandon();
      PrintError(SystemFailure(in, "cannot read", error));
      return 1;
    }
    last = *n == 0;
    const std::string_view bytes(block.get(), *n);
    converted.clear();
    switch (*conversion) {
      case Conversion::kToCp437:
        problems = to_cp437_converter.Convert(bytes, last, converted);
        break;
      case Conversion::kToUtf8:
        to_utf8_converter.Convert(bytes, last, converted);
        break;
      case Conversion::kCrLf:
        crlf_converter.Convert(bytes, converted);
        break;
    }
    std::string report;
    for (const Utf8ToCp437::Problem& p : problems) {
      report += AtPlace(in, p.line, p.column, Severity::kError, p.text);
    }
    problems.clear();
    PrintError(report);
    if (to_cp437_converter.problem_count() != 0) {
      output.Abandon();
    } else if (auto failure = output.Write(converted)) {
      PrintError(*failure);
      return 1;
    }
  }
  if (const std::uint64_t count = to_cp437_converter.problem_count(); count != 0) {
    if (count > kShownProblems) {
      PrintError(OfFile(in, Severity::kError,
                        std::to_string(count - kShownProblems) + " more errors not shown"));
    }
    return 1;
  }
  if (auto failure = output.Commit()) {
    PrintError(*failure);
    return 1;
  }
  return 0;
}

}  // namespace mivota::tool
