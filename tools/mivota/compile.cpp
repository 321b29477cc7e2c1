// mivota compile: the front end of build systems to the compiler's own core. Each source is read
// and written as mivotac reads and writes it, into exactly its bytes and with its refusals, but
// every source is compiled on its own, the output may be named (-o) or put into a directory of
// its own (-d), reports go to standard error in the tool's forms, and success is quiet.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/compiler.h"
#include "langdata/language_file.h"
#include "source/keywords.h"
#include "source/line_scanner.h"
#include "source/reader.h"
#include "textutil/cp437.h"
#include "textutil/path.h"
#include "tools/check/source_check.h"
#include "tools/mivota/commands.h"
#include "tools/mivota/input.h"
#include "tools/mivota/options.h"
#include "tools/mivota/output.h"
#include "tools/mivota/report.h"
#include "tools/mivota/source_text.h"

namespace mivota::tool {
namespace {

enum OptionId { kOutput, kOutputDir, kExpect, kEncoding, kVerbose, kPrintOutput };

constexpr Option kOptions[] = {
    {kOutput, 'o', "output", "FILE", "write the one language file to FILE ('-': standard output)",
     OptionKind::kOutput},
    {kOutputDir, 'd', "output-dir", "DIR",
     "write each language file into DIR (made when missing), not next to its source",
     OptionKind::kOutputDir},
    {kExpect, 0, "expect", "NAME",
     "fail, writing nothing, unless the output name of the one source is NAME"},
    EncodingOption(kEncoding),
    {kVerbose, 'v', "verbose", {}, "print each language file written, on standard output"},
    {kPrintOutput,
     0,
     "print-output",
     {},
     "print the output name of each source, one a line, and write nothing"},
};

constexpr CommandLine kCommandLine = {
    "compile",
    "SOURCE...",
    "Compile each language SOURCE into its language file, as mivotac does, for build systems.",
    kOptions,
    "A SOURCE is a file, '-' for standard input, a FIFO or a device, or a pattern whose last\n"
    "component holds the wildcards '*' and '?', as mivotac takes it (quote it). Each source is\n"
    "compiled on its own into the bytes mivotac writes, under the name <PROGNAME>.<LANGID> next\n"
    "to it unless -o or -d says otherwise, replaced all or nothing. A source that fails leaves\n"
    "no file and an older one as it was; sources that would write the same file all fail.\n"
    "Errors go to standard error: SOURCE:LINE:COL: error: TEXT, or mivota: SOURCE: TEXT.\n"
    "\n"
    "Exit status: 0 when every source was compiled (or named), 1 when one was not, 2 for bad\n"
    "usage.\n",
};

struct Options {
  std::optional<std::string> output;
  std::optional<std::string> output_dir;
  std::optional<std::string> expect;
  std::optional<Encoding> encoding;
  bool verbose = false;
  bool print_output = false;
  std::vector<std::string> sources;
};

std::optional<Options> TakeOptions(const ParsedCommandLine& parsed, std::string& error) {
  Options options;
  const auto once = [&error](std::optional<std::string>& slot, const std::string& value,
                             std::string_view name) {
    if (slot) {
      error = std::string(name) + " given twice";
      return false;
    }
    slot = value;
    return true;
  };
  for (const ParsedCommandLine::Value& option : parsed.options) {
    switch (option.id) {
      case kExpect:
        if (!once(options.expect, option.value, "--expect")) return std::nullopt;
        break;
      case kEncoding:
        if (auto text = TakeEncoding(option.value, options.encoding)) {
          error = *text;
          return std::nullopt;
        }
        break;
      case kVerbose:
        options.verbose = true;
        break;
      case kPrintOutput:
        options.print_output = true;
        break;
    }
  }
  options.output = parsed.output;
  options.output_dir = parsed.output_dir;
  options.sources = parsed.operands;
  if (options.sources.empty()) {
    error = "no SOURCE given";
  } else if (std::count(options.sources.begin(), options.sources.end(), "-") > 1) {
    error = "standard input ('-') can be read once only";
  } else if (options.print_output &&
             (options.output || options.output_dir || options.expect || options.verbose)) {
    error = "--print-output writes nothing: it takes no --output, --output-dir, --expect or -v";
  } else if (options.verbose && options.output == "-") {
    error = "-v prints on standard output, where --output - writes the language file";
  } else if ((options.output || options.expect) && options.sources.size() > 1) {
    error = std::string(options.output ? "--output" : "--expect") + " takes one SOURCE";
  }
  if (!error.empty()) return std::nullopt;
  return options;
}

// One source as often as it is read: a regular file is opened through the platform for each
// reading, as mivotac opens its sources; a stream is read into memory at its first opening, so
// that a second reading, for the report of a fault, finds the same bytes. Each reading is one of
// source_text.h, in the encoding of --encoding or the source's declaration.
class Source {
 public:
  Source(Platform& platform, NamedInput input, std::optional<Encoding> encoding)
      : platform_(platform),
        path_(std::move(input.path)),
        naming_(input.naming),
        encoding_(encoding) {}

  const std::string& path() const { return path_; }

  // Opens the source for a new reading; on failure returns the report.
  std::optional<std::string> Open() {
    reading_.reset();
    memory_.reset();
    if (!held_) {
      input_.emplace(Input::Open(platform_, path_, naming_));
      if (!input_->is_open()) return SystemFailure(path_, input_->open_failure());
      identity_ = input_->identity();
      if (!identity_) {
        held_.emplace();
        if (!input_->ReadAll(*held_)) return SystemFailure(path_, "cannot read", ReadError());
      }
    } else {
      // The bytes of a stream are held: nothing fails any more but the conversion.
      input_.reset();
    }
    if (held_) memory_.emplace(*held_);
    reading_.emplace(Raw(), path_, encoding_);
    // The first reading looked for signs of UTF-8; a reading again has nothing to add.
    if (read_before_) reading_->StopLookingForUtf8();
    read_before_ = true;
    if (const std::optional<Finding> fault = reading_->Begin()) {
      if (reading_->read_failed()) return SystemFailure(path_, "cannot read", ReadError());
      return ReportLine(*fault);
    }
    return std::nullopt;
  }

  // Ends the reading; what a stream held stays for the next.
  void Close() {
    utf8_signs_ = utf8_signs_ || (reading_ && reading_->may_hold_utf8());
    reading_.reset();
    memory_.reset();
    input_.reset();
  }

  ByteSource& bytes() { return *reading_; }
  // Which file a regular file is; nothing for a stream, which no output can be.
  const std::optional<FileIdentity>& identity() const { return identity_; }
  // Whether a reading, as code page 437, showed signs of UTF-8.
  bool may_hold_utf8() const { return utf8_signs_ || (reading_ && reading_->may_hold_utf8()); }

  // The report of a reading that failed: a character that cannot be converted, at its place,
  // or the system's reason.
  std::string ReadFailure() {
    if (auto failure = ConversionFailure(*reading_)) return *failure;
    return SystemFailure(path_, "cannot read", ReadError());
  }

  // `mivota check` over a new reading of the source, the findings of its lines to `sink`;
  // nothing when it cannot be read again.
  std::unique_ptr<SourceCheck> Check(FindingSink& sink) {
    if (Open()) return nullptr;
    return CheckSource(path_, IdentityOf(platform_, identity_), bytes(), sink,
                       [this] { return ReadError(); });
  }

 private:
  ByteSource& Raw() { return memory_ ? static_cast<ByteSource&>(*memory_) : input_->bytes(); }
  int ReadError() const {
    const int error = input_ ? input_->read_error() : 0;
    return error != 0 ? error : EIO;
  }

  Platform& platform_;
  std::string path_;
  Input::Naming naming_;
  std::optional<Encoding> encoding_;
  std::optional<Input> input_;
  std::optional<FileIdentity> identity_;
  std::optional<std::string> held_;  // the bytes of a stream
  std::optional<MemorySource> memory_;
  std::optional<SourceReading> reading_;
  bool utf8_signs_ = false;
  bool read_before_ = false;
};

// The first finding of a source read as code page 437 that shows it is UTF-8.
class Utf8Finding final : public FindingSink {
 public:
  void Found(const Finding& f) override {
    if (!first && (f.code == FindingCode::kUtf8Bom || f.code == FindingCode::kUtf8Text)) first = f;
  }
  std::optional<Finding> first;
};

// What a failure's report takes of the findings of `mivota check`'s lines as they come, and
// keeps of nothing else: the first lone LF, the first sign of UTF-8, and the error of the line
// `line` (of the first line whose 16-bit number is `line_no`, when `line` is nothing) at the
// column `column` where the compiler stopped: what the check says of the fault it stopped on.
class Hints final : public FindingSink {
 public:
  Hints(std::optional<std::uint64_t> line, std::uint16_t line_no, std::uint64_t column)
      : line_(line), line_no_(line_no), column_(column) {}
  void Found(const Finding& f) override {
    if (!lone_lf && f.code == FindingCode::kLoneLf) lone_lf = f;
    if (!utf8 && (f.code == FindingCode::kUtf8Bom || f.code == FindingCode::kUtf8Text)) utf8 = f;
    if (error || f.severity() != Severity::kError || f.line == 0) return;
    if (!at_line_) {
      if (line_ ? f.line != *line_ : static_cast<std::uint16_t>(f.line) != line_no_) return;
      at_line_ = f.line;
      first_of_line = f;
    }
    if (f.line == *at_line_ && f.column == column_) error = f;
  }

  // The check's finding of the fault, or the first error of its line.
  const std::optional<Finding>& fault() const { return error ? error : first_of_line; }

  std::optional<Finding> lone_lf;
  std::optional<Finding> utf8;

 private:
  std::optional<Finding> error;
  std::optional<Finding> first_of_line;
  std::optional<std::uint64_t> line_;
  std::uint16_t line_no_;
  std::uint64_t column_;
  std::optional<std::uint64_t> at_line_;  // the line found
};

// What helps to understand a failure of `check`'s source, as the check gives it: LF line ends,
// which make the source one line, or else, for a refused output name, a missing PROGNAME: line;
// and UTF-8 read as code page 437. Empty when none applies.
std::string Hint(const SourceCheck& check, const Hints& hints, bool of_output_name) {
  const std::string utf8 = hints.utf8 ? ReportLine(*hints.utf8) : "";
  if (hints.lone_lf) return ReportLine(*hints.lone_lf) + utf8;
  if (!of_output_name) return utf8;
  for (const Finding& f : check.unlined) {
    if (f.code == FindingCode::kMissingKeyword && f.text.starts_with("no PROGNAME:")) {
      return ReportLine(f) + utf8;
    }
  }
  return utf8;
}

// The report of a failure at a line, in the words of `mivota check`: its finding of the fault
// that the compiler stopped on (at the line `line`, else the first line of the failure's 16-bit
// number, and the failure's column), with the line and a caret under the column, followed by
// the hint.
std::string LineFailure(Source& source, const Failure& failure,
                        std::optional<std::uint64_t> line = std::nullopt) {
  Hints hints(line, failure.line_no, failure.column);
  std::unique_ptr<SourceCheck> check = source.Check(hints);
  if (check && hints.fault()) {
    const FindingText text = TextOf(*hints.fault());
    return text.line + text.caret_lines + Hint(*check, hints, false);
  }
  // Without the check's words, the compiler's own.
  const std::string text(Describe(failure.message).text);
  const std::string report =
      AtPlace(source.path(), line.value_or(failure.line_no),
              std::max<std::uint64_t>(failure.column, 1), Severity::kError, text);
  return check ? report + Hint(*check, hints, false) : report;
}

// The report of an output name the writer refuses, with the hint.
std::string NameFailure(Source& source, const LanguageHeader& header, OutputNameFault fault) {
  std::string report = SystemFailure(source.path(), OutputNameFaultText(header, fault));
  Hints hints(std::nullopt, 0, 0);
  if (std::unique_ptr<SourceCheck> check = source.Check(hints)) report += Hint(*check, hints, true);
  return report;
}

// Where the language files go: the compiler's replacement of a derived name in a directory, as
// for mivotac; a path the user named (-o), whose links are followed and which may be a FIFO or
// a device; or standard output. Every step's outcome is kept for the report of a failure.
class OutputPlatform final : public PlatformWrapper {
 public:
  enum class Target { kDerived, kUserNamed, kStandardOutput };

  OutputPlatform(Platform& system, Target target) : PlatformWrapper(system), target_(target) {}

  const ReplaceResult& last() const { return last_; }
  const std::optional<std::string>& output_failure() const { return output_failure_; }
  void Forget() {
    last_ = {};
    output_failure_.reset();
  }

  ReplaceResult BeginReplace(const std::string& dir, const std::string& name,
                             const FileIdentity& keep) override {
    image_.clear();
    switch (target_) {
      case Target::kDerived:
        return last_ = target().BeginReplace(dir, name, keep);
      case Target::kUserNamed:
        return last_ = target().BeginReplacePath(dir + name, OutputNaming::kUserNamed, &keep);
      case Target::kStandardOutput:
        break;
    }
    return last_ = {};
  }
  ReplaceResult WriteReplacement(std::span<const std::uint8_t> bytes) override {
    if (target_ != Target::kStandardOutput) return last_ = target().WriteReplacement(bytes);
    image_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return last_ = {ReplaceResult::Status::kDone, image_.size()};
  }
  ReplaceResult CommitReplacement() override {
    if (target_ != Target::kStandardOutput) return last_ = target().CommitReplacement();
    output_failure_ = WriteOutput(target(), "-", image_, OutputNaming::kUserNamed);
    return last_ = {output_failure_ ? ReplaceResult::Status::kFinishFailed
                                    : ReplaceResult::Status::kDone,
                    image_.size()};
  }
  void AbandonReplacement() override {
    if (target_ != Target::kStandardOutput) target().AbandonReplacement();
  }

 private:
  Target target_;
  std::string image_;  // for standard output
  ReplaceResult last_;
  std::optional<std::string> output_failure_;
};

// A source read without a fault, waiting to be written. Only its output is kept, not its record:
// the source is read again when its language file is written, so that a batch needs the memory
// of one source, not of all.
struct Compiled {
  std::unique_ptr<Source> source;
  std::string dir;     // where its language file goes, as the writer takes it
  std::string name;    // and under which name
  std::string output;  // both, as a report shows it
  std::optional<OutputNameFault> name_fault;  // why the writer will refuse the name, if it will
  bool failed = false;
};

class CompileRun {
 public:
  CompileRun(const Options& options, Platform& system)
      : options_(options),
        system_(system),
        output_(system, !options.output          ? OutputPlatform::Target::kDerived
                        : *options.output == "-" ? OutputPlatform::Target::kStandardOutput
                                                 : OutputPlatform::Target::kUserNamed) {}

  int Run() {
    std::vector<NamedInput> paths;
    for (const std::string& operand : options_.sources) {
      const std::vector<NamedInput> matches = ExpandOperand(system_, operand);
      if (matches.empty()) Fail(SystemFailure(operand, "no file matches the pattern"));
      paths.insert(paths.end(), matches.begin(), matches.end());
    }
    if ((options_.output || options_.expect) && paths.size() > 1) {
      return UsageError(kCommandLine, std::string(options_.output ? "--output" : "--expect") +
                                          " takes one SOURCE, and the pattern matches " +
                                          std::to_string(paths.size()));
    }
    for (NamedInput& path : paths) {
      auto source = std::make_unique<Source>(system_, std::move(path), options_.encoding);
      if (options_.print_output) {
        PrintOutput(*source);
      } else {
        Read(std::move(source));
      }
    }
    if (options_.print_output) {
      if (auto failure = WriteOutput(system_, "-", names_, OutputNaming::kUserNamed)) {
        Fail(*failure);
      }
      return failed_ ? 1 : 0;
    }
    FailSameOutputs();
    WriteAll();
    return failed_ ? 1 : 0;
  }

 private:
  void Fail(const std::string& report) {
    PrintError(report);
    failed_ = true;
  }

  // Reads `source` into `record_`, emptied first; on failure returns the report.
  std::optional<std::string> ReadRecord(Source& source) {
    FreeStringTable(record_);
    ClearStringTable(record_);
    ResetHeader(record_.header);
    if (auto failure = source.Open()) return failure;
    if (auto failure = ReadSource(source.bytes(), record_)) {
      return failure->message == Message::kErrorReading ? source.ReadFailure()
                                                        : LineFailure(source, *failure);
    }
    source.Close();
    return std::nullopt;
  }

  // A source read as code page 437 that is UTF-8 is compiled as mivotac compiles it, and said to
  // be such.
  static void WarnOfUtf8(Source& source) {
    if (!source.may_hold_utf8()) return;
    Utf8Finding found;
    if (source.Check(found) && found.first) PrintError(ReportLine(*found.first));
    source.Close();
  }

  // Reads one source; a source read without a fault waits to be written.
  void Read(std::unique_ptr<Source> source) {
    if (auto failure = ReadRecord(*source)) return Fail(*failure);
    WarnOfUtf8(*source);
    // A name that the writer refuses is reported as such, with its hint, also where the build
    // expects another: running cmake again would not mend it.
    const std::string name = OutputName(record_.header);
    const std::optional<OutputNameFault> name_fault = FindOutputNameFault(record_.header);
    if (options_.expect && name != *options_.expect && !name_fault) {
      return Fail(
          SystemFailure(source->path(), "output name is " + Shown(name) + ", the build expects " +
                                            NameForErrors(*options_.expect) + ": re-run cmake"));
    }
    Compiled compiled;
    if (options_.output) {
      const PathSplit split = SplitPath(*options_.output);
      compiled.dir = std::string(split.dir);
      compiled.name = std::string(split.name);
      compiled.output = *options_.output == "-" ? "standard output" : *options_.output;
    } else {
      compiled.dir = options_.output_dir ? *options_.output_dir : SplitPath(source->path()).dir;
      if (!compiled.dir.empty() && !compiled.dir.ends_with('/')) compiled.dir += '/';
      compiled.name = name;
      compiled.output = compiled.dir + Shown(name);
    }
    compiled.source = std::move(source);
    compiled.name_fault = name_fault;
    compiled_.push_back(std::move(compiled));
  }

  // Sources whose language files would replace one another: none of them is written. A name
  // that the writer refuses anyway is left to its own report.
  void FailSameOutputs() {
    std::map<std::string, std::vector<Compiled*>> by_output;
    for (Compiled& c : compiled_) {
      if (c.name_fault || options_.output) continue;
      by_output[OutputKey(system_, c.dir + c.name)].push_back(&c);
    }
    for (Compiled& c : compiled_) {
      if (c.name_fault || options_.output) continue;
      const std::vector<Compiled*>& same = by_output[OutputKey(system_, c.dir + c.name)];
      if (same.size() < 2) continue;
      const Compiled* other = same[0] == &c ? same[1] : same[0];
      c.failed = true;
      Fail(SystemFailure(c.source->path(),
                         "its language file " + NameForErrors(c.output) + " is also that of " +
                             NameForErrors(other->source->path()) + ": neither is written"));
    }
  }

  void WriteAll() {
    bool made_dir = !options_.output_dir;
    std::vector<std::uint8_t> image;
    for (Compiled& c : compiled_) {
      if (c.failed) continue;
      if (!made_dir) {
        if (auto failure = MakeDirectory(system_, *options_.output_dir)) return Fail(*failure);
        made_dir = true;
      }
      // Read again: what was read the first time is not kept. A source changed in between is
      // written as it is now, or reported as it fails now.
      if (auto failure = ReadRecord(*c.source)) {
        Fail(*failure);
        continue;
      }
      output_.Forget();
      const FileIdentity keep = c.source->identity().value_or(FileIdentity{});
      if (auto failure = WriteLanguageFile(output_, record_, c.dir, c.name, keep, image)) {
        Fail(WriteFailure(c, *failure));
      } else if (options_.verbose) {
        if (auto report = WriteOutput(
                system_, "-",
                NameForOutput(c.source->path()) + " -> " + NameForOutput(c.output) + "\n",
                OutputNaming::kUserNamed)) {
          Fail(*report);
        }
      }
    }
  }

  // The report of a refused or failed write of `c`'s language file.
  std::string WriteFailure(Compiled& c, const Failure& failure) {
    const std::string& path = c.source->path();
    const LanguageHeader& header = record_.header;
    if (failure.message == Message::kFileTooLarge) {
      return SystemFailure(path, TooLargeText(*MeasureTextArea(record_).beyond_limit));
    }
    if (const auto fault = FindOutputNameFault(header))
      return NameFailure(*c.source, header, *fault);
    if (output_.output_failure()) return *output_.output_failure();
    const ReplaceResult& last = output_.last();
    if (last.status == ReplaceResult::Status::kSameFile) {
      return SystemFailure(
          path, "its language file " + NameForErrors(c.output) + " would be the source itself");
    }
    std::string text = "cannot write " + NameForErrors(c.output);
    if (last.error != 0) return SystemFailure(path, WithReason(text, last.error));
    text += ": it is ";
    text += FileKindName(last.found);
    return SystemFailure(path, text);
  }

  // --print-output: the output name of `source` from its keyword lines alone.
  void PrintOutput(Source& source) {
    if (auto failure = source.Open()) return Fail(*failure);
    LanguageRecord record;
    LineScanner scanner(source.bytes());
    Str255 line;
    for (bool more = true; more;) {
      switch (scanner.Next(line)) {
        case LineScanner::Result::kEnd:
          more = false;
          break;
        case LineScanner::Result::kReadError:
          return Fail(source.ReadFailure());
        case LineScanner::Result::kLine:
          if (IsSkippedLine(line.view()) ||
              !LookupKeyword(SplitSourceLine(line.view()).tag.view())) {
            break;
          }
          if (auto failure = HandleSourceLine(line, scanner.line_no(), record)) {
            return Fail(LineFailure(source, *failure, scanner.physical_line()));
          }
          break;
      }
    }
    const LanguageHeader& header = record.header;
    if (const auto fault = FindOutputNameFault(header)) {
      return Fail(NameFailure(source, header, *fault));
    }
    const std::string name = OutputName(header);
    if (const std::optional<std::string> why = UncarriedBy(name)) {
      return Fail(SystemFailure(source.path(), "output name " + QuotedText(name) + " " + *why +
                                                   ", which a build system cannot carry"));
    }
    names_ += name;
    names_ += '\n';
  }

  // Why a build system cannot carry `name`, a line of --print-output and an item of a CMake
  // list: a control byte (a LF ends the line), a ";" (it ends an item), "[", "]" and "\" (they
  // join items), bytes that are no UTF-8.
  static std::optional<std::string> UncarriedBy(std::string_view name) {
    for (std::size_t pos = 0; pos < name.size();) {
      const auto byte = static_cast<unsigned char>(name[pos]);
      if (byte < 0x20 || byte == 0x7F) {
        char text[32];
        std::snprintf(text, sizeof text, "holds the control byte 0x%02X", byte);
        return text;
      }
      if (byte == ';' || byte == '[' || byte == ']' || byte == '\\') {
        std::string text = "holds a '";
        text += static_cast<char>(byte);
        text += '\'';
        return text;
      }
      if (!DecodeUtf8(name, pos)) return "is no UTF-8";
    }
    return std::nullopt;
  }

  const Options& options_;
  Platform& system_;
  OutputPlatform output_;
  std::vector<Compiled> compiled_;
  LanguageRecord record_;  // of the source being read, used again for every reading
  std::string names_;      // of --print-output
  bool failed_ = false;
};

}  // namespace

int RunCompile(Context& context, std::span<const std::string_view> args) {
  const ParsedCommandLine parsed = ParseCommandLine(kCommandLine, args);
  if (parsed.exit_status) return FinishWithoutRunning(parsed);
  std::string error;
  const std::optional<Options> options = TakeOptions(parsed, error);
  if (!options) return UsageError(kCommandLine, error);
  Platform& platform = context.platform;
  return CompileRun(*options, platform).Run();
}

}  // namespace mivota::tool
