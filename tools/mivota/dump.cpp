// mivota dump: writes the language source of each language file, the source that mivotac
// compiles back into the identical file.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "textutil/path.h"
#include "tools/dump/source_writer.h"
#include "tools/mivota/commands.h"
#include "tools/mivota/input.h"
#include "tools/mivota/options.h"
#include "tools/mivota/output.h"
#include "tools/mivota/report.h"
#include "tools/mivota/source_text.h"

namespace mivota::tool {
namespace {

// Decodes language files, renders each as source or JSON text and hands that text to the output
// layer, one input at a time. RunDump settles the options and the target names first, then DumpOne
// takes a file through ReadImage, ReadLanguageFile, dump::WriteSource and WriteOutput. Each of
// those steps needs the one before it, and a failure at any of them ends that file only. The
// per-file results are the exit statuses defined here, which Worse folds into one for the whole
// run.
constexpr int kExact = 0;
constexpr int kUnreadable = 1;
constexpr int kNotExact = 3;

enum OptionId { kJson, kOutput, kOutputDir, kEncoding };

constexpr Option kOptions[] = {
    {kJson, 0, "json", {}, "write the file's content as JSON instead of its source"},
    {kOutput, 'o', "output", "FILE", "write the one dump to FILE ('-': standard output)",
     OptionKind::kOutput},
    {kOutputDir, 'd', "output-dir", "DIR",
     "write each dump to DIR/<base name of FILE>.TXT (.json), making DIR", OptionKind::kOutputDir},
    {kEncoding, 0, "encoding", "ENC",
     "cp437 (the default) or utf-8: the source in UTF-8 with CR LF, declared on its line 1"},
};

constexpr CommandLine kCommandLine = {
    "dump",
    "FILE...",
    "Write the language source of each language FILE, which mivotac compiles back into it.",
    kOptions,
    "The source is code page 437 text with CR LF line ends (with --encoding utf-8, UTF-8 that\n"
    "mivota compile reads as that, and judges exact). A FILE is a language file, '-' for\n"
    "standard input, a FIFO or a device. One FILE goes to standard output (or --output);\n"
    "several need --output-dir. Files are replaced all or nothing.\n"
    "\n"
    "Exit status: 0 when every file was reproduced exactly; 3 when a file is sound but no source\n"
    "gives exactly its bytes (the nearest source is written, standard error says what differs);\n"
    "1 when a file cannot be read or written or is no language file (this outranks 3); 2 for bad\n"
    "usage.\n",
};

// Keeps the more serious of two statuses. The numbers are not in order of severity, so a plain
// maximum would not do: for 3 and 1 the ranks are 1 and 2, and the result is 1. On a tie `a`
// stays.
int Worse(int a, int b) {
  auto rank = [](int status) { return status == kUnreadable ? 2 : status == kNotExact ? 1 : 0; };
  return rank(a) >= rank(b) ? a : b;
}

// The bytes of the language file `path`, at most one more than a language file can have. A
// regular file goes to the reader library, which checks its size first; standard input, a FIFO
// and a device are read as streams.
std::optional<std::string> ReadImage(Platform& platform, const std::string& path,
                                     std::vector<std::uint8_t>& image) {
  if (!Input::NamesStream(platform, path)) {
    const std::optional<ReadError> error = ReadLanguageFileBytes(path, image);
    if (!error) return std::nullopt;
    if (error->code != ReadErrorCode::kCannotOpen) {
      if (error->code == ReadErrorCode::kTooLarge) {
        return OfFile(path, Severity::kError,
                      "at byte " + std::to_string(error->offset) + ": " + error->message);
      }
      return SystemFailure(path, error->message);
    }
  }
  // A stream, or a file that cannot be opened: the opening says why.
  Input input = Input::Open(platform, path);
  if (!input.is_open()) return SystemFailure(path, "cannot open", input.open_error());
  std::string bytes;
  if (!input.ReadAll(bytes, kMaxLanguageFileSize + 1)) {
    return SystemFailure(path, "cannot read", input.read_error());
  }
  if (bytes.size() > kMaxLanguageFileSize) {
    return OfFile(path, Severity::kError,
                  "at byte " + std::to_string(kMaxLanguageFileSize) + ": more than " +
                      std::to_string(kMaxLanguageFileSize) + " bytes, a language file at most " +
                      std::to_string(kMaxLanguageFileSize));
  }
  image.assign(bytes.begin(), bytes.end());
  return std::nullopt;
}

// The dumped source `source` in `encoding`: as it is, or as UTF-8 with CR LF line ends that
// declares its encoding on line 1. `mivota compile` reads the UTF-8 form back as the code page
// 437 source with that comment line before it, which compiles to the same file; where it does
// not (a character that does not come back as it was), that is one more difference.
std::string InEncoding(const std::string& source, Encoding encoding,
                       std::vector<std::string>& differences) {
  if (encoding == Encoding::kCp437) return source;
  const SourceForm form{Encoding::kUtf8, true, false};
  const std::string declared = WithDeclarations(source, form, true, std::nullopt);
  std::string utf8 = InForm(declared, form);
  std::string back;
  Utf8ToCp437 converter;
  const std::vector<Utf8ToCp437::Problem> problems = converter.Convert(utf8, true, back);
  if (!problems.empty() || back != declared) {
    const auto at = std::mismatch(back.begin(), back.end(), declared.begin(), declared.end());
    const std::size_t line =
        static_cast<std::size_t>(std::count(declared.begin(), at.second, '\n')) + 1;
    differences.push_back(
        "its UTF-8 form reads back otherwise than its code page 437 form, at "
        "line " +
        std::to_string(line) + " (dump it without --encoding)");
  }
  return utf8;
}

// Dumps `path` to `target`.
int DumpOne(Platform& platform, const std::string& path, bool json, Encoding encoding,
            const std::string& target, OutputNaming naming) {
  std::vector<std::uint8_t> image;
  if (auto failure = ReadImage(platform, path, image)) {
    PrintError(*failure);
    return kUnreadable;
  }
  LanguageFile file;
  if (const std::optional<ReadError> error = ReadLanguageFile(image, file)) {
    PrintError(OfFile(path, Severity::kError,
                      "at byte " + std::to_string(error->offset) + ": " + error->message));
    return kUnreadable;
  }

  dump::DumpedSource dumped = dump::WriteSource(file, image);
  const std::string text = json ? dump::WriteJson(file, image, dumped.differences)
                                : InEncoding(dumped.source, encoding, dumped.differences);
  const bool utf8 = json || encoding == Encoding::kUtf8;
  if (auto failure = WriteOutput(platform, target, text, naming, utf8 ? Text::kUtf8 : Text::kCp437,
                                 {&path, 1})) {
    PrintError(*failure);
    return kUnreadable;
  }
  std::string report;
  for (const std::string& difference : dumped.differences) {
    report += OfFile(path, Severity::kWarning, "not reproduced exactly: " + difference);
  }
  PrintError(report);
  return dumped.differences.empty() ? kExact : kNotExact;
}

}  // namespace

int RunDump(Context& context, std::span<const std::string_view> args) {
  const ParsedCommandLine parsed = ParseCommandLine(kCommandLine, args);
  if (parsed.exit_status) return FinishWithoutRunning(parsed);
  bool json = false;
  std::optional<Encoding> encoding;
  const std::optional<std::string>& output = parsed.output;
  const std::optional<std::string>& output_dir = parsed.output_dir;
  for (const ParsedCommandLine::Value& option : parsed.options) {
    switch (option.id) {
      case kJson:
        json = true;
        break;
      case kEncoding:
        if (auto text = TakeEncoding(option.value, encoding)) {
          return UsageError(kCommandLine, *text);
        }
        break;
    }
  }
  const std::vector<std::string>& files = parsed.operands;
  if (files.empty()) return UsageError(kCommandLine, "no FILE given");
  if (json && encoding)
    return UsageError(kCommandLine, "--json writes UTF-8: it takes no --encoding");
  const Encoding written = encoding.value_or(Encoding::kCp437);
  if (files.size() > 1 && !output_dir) {
    return UsageError(kCommandLine, "several files need --output-dir DIR");
  }
  if (std::count(files.begin(), files.end(), "-") > (output_dir ? 0 : 1)) {
    return UsageError(kCommandLine, output_dir ? "standard input ('-') has no name to go under DIR"
                                               : "standard input ('-') can be read once only");
  }

  Platform& platform = context.platform;
  if (!output_dir)
    return DumpOne(platform, files.front(), json, written, output.value_or("-"),
                   OutputNaming::kUserNamed);

  // Each dump has its own file: two that would go to the same one stop the run before anything
  // is written.
  const std::string dir = SplitPath(*output_dir).name.empty() ? *output_dir : *output_dir + "/";
  std::vector<std::string> targets;
  std::map<std::string, std::string> first;  // each target, and the first FILE dumped there
  std::string clashes;
  for (const std::string& file : files) {
    targets.push_back(dir + std::string(SplitPath(file).name) + (json ? ".json" : ".TXT"));
    const auto [it, fresh] = first.emplace(targets.back(), file);
    if (!fresh) {
      clashes += OfFile(file, Severity::kError,
                        "its dump " + NameForErrors(targets.back()) + " would replace that of " +
                            NameForErrors(it->second) + ": nothing is dumped");
    }
  }
  if (!clashes.empty()) {
    PrintError(clashes);
    return kUnreadable;
  }
  if (auto failure = MakeDirectory(platform, *output_dir)) {
    PrintError(*failure);
    return kUnreadable;
  }
  int status = kExact;
  for (std::size_t i = 0; i < files.size(); ++i) {
    status = Worse(status,
                   DumpOne(platform, files[i], json, written, targets[i], OutputNaming::kDerived));
  }
  return status;
}

}  // namespace mivota::tool
