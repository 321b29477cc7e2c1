// mivota status: how far each translation has come, counted in string numbers
// (tools/workflow/workflow.h).
#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/mivota/commands.h"
#include "tools/mivota/input.h"
#include "tools/mivota/options.h"
#include "tools/mivota/output.h"
#include "tools/mivota/report.h"
#include "tools/mivota/source_text.h"
#include "tools/mivota/workflow_io.h"
#include "tools/workflow/streamed_status.h"
#include "tools/workflow/workflow.h"

namespace mivota::tool {
namespace {

// TakeOptions tells the options apart by these ids, so a new option needs an id here, an entry in
// kOptions and a case there.
enum OptionId { kReference, kEncoding, kFormat };

constexpr Option kOptions[] = {
    {kReference, 'r', "reference", "BASE",
     "count against BASE, the source of the base language (default: the one SOURCE declares)"},
    EncodingOption(kEncoding),
    {kFormat, 0, "format", "FORMAT", "text (the default), or json: one JSON document"},
};

constexpr CommandLine kCommandLine = {
    "status",
    "SOURCE...",
    "Print how far each translation SOURCE has come, counted in string numbers.",
    kOptions,
    "One row per SOURCE: its output name and LANGID, the strings in all (BASE's), translated,\n"
    "untranslated, under review, obsolete (the strings BASE lacks), missing (BASE's strings of\n"
    "which SOURCE has neither a line nor a mark), and the share translated in percent, cut to\n"
    "one decimal. A string is in the worst state of its text and key lines: review over\n"
    "untranslated over translated. Without --reference a SOURCE is counted against the base\n"
    "its '; base: FILE' line names, and without either the marks alone tell, and the total is\n"
    "the strings SOURCE has. A SOURCE or BASE is a file, '-' for standard input, a FIFO or a\n"
    "device.\n"
    "\n"
    "Exit status: 0 when every SOURCE was counted, 1 when a SOURCE or BASE cannot be read or is\n"
    "one that mivotac refuses, 2 for bad usage.\n",
};

// `reference` and `encoding` stay empty when not given, which differs from naming a default: the
// source's own declarations may then decide.
struct Options {
  std::optional<std::string> reference;
  std::optional<Encoding> encoding;
  bool json = false;
  std::vector<std::string> sources;
};

// Returns nothing on a usage error, with its text in `error`. An option given twice takes the
// later value, since each one simply overwrites the field.
std::optional<Options> TakeOptions(const ParsedCommandLine& parsed, std::string& error) {
  Options options;
  for (const ParsedCommandLine::Value& option : parsed.options) {
    switch (option.id) {
      case kReference:
        options.reference = option.value;
        break;
      case kEncoding:
        if (auto text = TakeEncoding(option.value, options.encoding)) {
          error = *text;
          return std::nullopt;
        }
        break;
      case kFormat:
        // IsJsonFormat is handed `error` to fill, so an unknown format only has to leave the
        // function.
        if (const std::optional<bool> json = IsJsonFormat(option.value, error)) {
          options.json = *json;
          break;
        }
        return std::nullopt;
    }
  }
  options.sources = parsed.operands;
  if (options.sources.empty()) {
    error = "no SOURCE given";
    return std::nullopt;
  }
  // The base and the sources share one standard input. "-r - -" makes 1 + 1 = 2 and is refused, as
  // is "-" given twice as a SOURCE.
  if (std::count(options.sources.begin(), options.sources.end(), "-") +
          (options.reference == "-" ? 1 : 0) >
      1) {
    error = "standard input ('-') can be read once only";
    return std::nullopt;
  }
  return options;
}

struct Row {
  std::string file;
  workflow::Status status;
};

// The characters of UTF-8 text, as a terminal gives each one column.
std::size_t Width(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Skips the continuation bytes of UTF-8, whose top two bits are 10. "é" is the bytes C3 A9: C3
    // counts, A9 does not, so its width is 1.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Works in two passes, because a column's width is known only when every row has been turned into
// text. The headings are the first row of `cells`, so they take part in the widths too.
std::string TextTable(const std::vector<Row>& rows) {
  constexpr std::size_t kColumns = 10;
  constexpr std::size_t kLeftAligned = 3;  // the names; the numbers stand right-aligned
  std::vector<std::array<std::string, kColumns>> cells = {{"SOURCE", "OUTPUT", "LANGID", "TOTAL",
                                                           "TRANSLATED", "UNTRANSLATED", "REVIEW",
                                                           "OBSOLETE", "MISSING", "PERCENT"}};
  for (const Row& row : rows) {
    const workflow::Status& s = row.status;
    cells.push_back({NameForOutput(row.file), Shown(s.output), Shown(s.langid),
                     std::to_string(s.total), std::to_string(s.translated),
                     std::to_string(s.untranslated), std::to_string(s.review),
                     std::to_string(s.obsolete), std::to_string(s.missing), s.Percent()});
  }
  std::array<std::size_t, kColumns> widths{};
  for (const auto& line : cells) {
    for (std::size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], Width(line[c]));
  }
  std::string out;
  for (const auto& line : cells) {
    std::string text;
    for (std::size_t c = 0; c < kColumns; ++c) {
      // Padded by hand, as the padding must count characters and not bytes. The subtraction cannot
      // wrap, because widths[c] is the largest width in that column.
      const std::string pad(widths[c] - Width(line[c]), ' ');
      if (c != 0) text += "  ";
      text += c < kLeftAligned ? line[c] + pad : pad + line[c];
    }
    // Drops blanks at the end of the row. If a row held nothing but blanks, npos + 1 would be 0
    // and the whole row would be cleared.
    text.erase(text.find_last_not_of(' ') + 1);
    out += text + "\n";
  }
  return out;
}

std::string JsonDocument(const std::vector<Row>& rows) {
  using Json = nlohmann::ordered_json;
  Json sources = Json::array();
  for (const Row& row : rows) {
    const workflow::Status& s = row.status;
    // The percentage as the text shows it, one decimal cut: its tenths over ten.
    std::string tenths = s.Percent();
    // "66.6" becomes "666" and then 66.6. This relies on Percent giving exactly one decimal, as
    // "66" would come out as 6.6, and on it holding digits, without which std::stoul throws.
    tenths.erase(std::remove(tenths.begin(), tenths.end(), '.'), tenths.end());
    // Each inner pair becomes a member of one object, and ordered_json writes the members in the
    // order given here.
    sources.push_back({{"file", row.file},
                       {"output", Shown(s.output)},
                       {"langid", Shown(s.langid)},
                       {"total", s.total},
                       {"translated", s.translated},
                       {"untranslated", s.untranslated},
                       {"review", s.review},
                       {"obsolete", s.obsolete},
                       {"missing", s.missing},
                       {"percent", static_cast<double>(std::stoul(tenths)) / 10}});
  }
  const Json document = {{"sources", std::move(sources)}};
  // A file name that is no UTF-8 shows its stray bytes as U+FFFD.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// One source read as a stream through the reading of source_text.h.
struct Streamed {
  // Declared before `reading`, which reads from it, so that it is destroyed after it.
  Input input;
  std::unique_ptr<SourceReading> reading;
};

// Opens `path` and reads its first lines; on failure returns the report.
std::optional<std::string> OpenStreamed(Platform& platform, const std::string& path,
                                        const Options& options, Encoding fallback,
                                        std::optional<Streamed>& streamed) {
  Input input = Input::Open(platform, path);
  if (!input.is_open()) return SystemFailure(path, input.open_failure());
  streamed.emplace(Streamed{std::move(input), nullptr});
  // Made only once the input stands in its final place, since the reading draws on the bytes of
  // that very input.
  streamed->reading =
      std::make_unique<SourceReading>(streamed->input.bytes(), path, options.encoding, fallback);
  // On this failure `streamed` is already filled, so callers must go by the returned report and
  // not by whether `streamed` holds a value.
  if (const std::optional<Finding> fault = streamed->reading->Begin()) {
    if (streamed->reading->read_failed()) {
      return SystemFailure(path, "cannot read", streamed->input.read_error());
    }
    return ReportLine(*fault);
  }
  return std::nullopt;
}

// The report of a source that `end` says cannot be counted, `base` naming the base in it; nothing
// when it was counted. What a source read as code page 437 shows of UTF-8 follows.
std::optional<std::string> Refusal(Platform& platform, const workflow::StreamEnd& end,
                                   const Streamed& streamed, const std::string& path,
                                   const std::string& base) {
  std::optional<std::string> report;
  // A read error and a key store failure return at once, without the UTF-8 warning. The other
  // kinds go on to it below.
  switch (end.kind) {
    case workflow::StreamEnd::Kind::kDone:
      break;
    case workflow::StreamEnd::Kind::kReadError:
      // Asked first, because a character that cannot be converted also ends the stream as a read
      // error.
      if (auto failure = ConversionFailure(*streamed.reading)) return failure;
      return SystemFailure(path, "cannot read", streamed.input.read_error());
    case workflow::StreamEnd::Kind::kLoneLf:
      report = AtPlace(path, end.line, end.column, Severity::kError,
                       LoneLfText({end.line, end.column, end.count, end.to_end}));
      break;
    case workflow::StreamEnd::Kind::kKeyStore:
      // The base is named when there is one; `base` is empty for a source counted by its marks
      // alone.
      return SystemFailure(base.empty() ? path : base,
                           "cannot keep the digests of its key lines in a temporary file",
                           end.system_error);
    case workflow::StreamEnd::Kind::kFault:
      report = WorkflowErrorReport(*end.error, kCommandLine.name, base, path);
      break;
  }
  const std::string warning = Utf8Warning(platform, path, *streamed.reading);
  // A counted source has no report to carry its warning, so it is printed here; a refused one
  // returns both as one text for the caller to print.
  if (!report) {
    PrintError(warning);
    return std::nullopt;
  }
  return *report + warning;
}

}  // namespace

int RunStatus(Context& context, std::span<const std::string_view> args) {
  const ParsedCommandLine parsed = ParseCommandLine(kCommandLine, args);
  if (parsed.exit_status) return FinishWithoutRunning(parsed);
  std::string error;
  const std::optional<Options> options = TakeOptions(parsed, error);
  if (!options) return UsageError(kCommandLine, error);

  // Each source is read as a stream, a line at a time: memory stays flat however long it is.
  Platform& platform = context.platform;
  // The base last read, for the sources that follow the same one.
  std::optional<workflow::StatusBase> base;
  std::optional<std::string> base_path;
  std::optional<std::string> base_failure;
  const auto read_base = [&](const BaseChoice& choice) {
    // The path is recorded before the base is opened, so a base that failed is not tried again:
    // each source that follows it meets the same base_failure. It also lets one base from standard
    // input serve several sources. Only the last base is kept, so sources that follow A, B and A
    // in turn read A twice.
    if (base_path == choice.path) return;
    base_path = choice.path;
    base.emplace(platform);
    std::optional<Streamed> streamed;
    base_failure = OpenStreamed(platform, choice.path, *options, choice.fallback, streamed);
    // `base` has been created by now but holds nothing useful, so base_failure must be looked at
    // before `base` is used.
    if (base_failure) return;
    const workflow::StreamEnd end = workflow::ReadStatusBase(*streamed->reading, *base);
    base_failure = Refusal(platform, end, *streamed, choice.path, choice.path);
  };
  if (options->reference) {
    // Read ahead of the sources, so that an unusable BASE ends the command before any SOURCE is
    // opened.
    read_base({*options->reference});
    if (base_failure) {
      PrintError(*base_failure);
      return 1;
    }
  }

  bool failed = false;
  std::vector<Row> rows;
  // A source that fails is reported and passed over, and the others are still counted; `failed`
  // remembers it for the exit status.
  for (const std::string& path : options->sources) {
    std::optional<Streamed> streamed;
    if (auto failure = OpenStreamed(platform, path, *options, Encoding::kCp437, streamed)) {
      PrintError(*failure);
      failed = true;
      continue;
    }
    // Asked only after OpenStreamed has succeeded, since a base that the source declares is known
    // from its first lines.
    const std::optional<BaseChoice> choice = BaseOf(options->reference, path, *streamed->reading);
    if (choice) {
      read_base(*choice);
      if (base_failure) {
        PrintError(*base_failure);
        failed = true;
        continue;
      }
    }
    Row row{path, {}};
    // StreamStatus fills the counts of `row` as it reads, and a null base means there is none to
    // count against. The row joins the table only after Refusal finds nothing wrong, so the counts
    // of a source that broke off midway are not shown.
    const workflow::StreamEnd end =
        workflow::StreamStatus(choice ? &*base : nullptr, *streamed->reading, row.status);
    if (auto failure =
            Refusal(platform, end, *streamed, path, choice ? choice->path : std::string())) {
      PrintError(*failure);
      failed = true;
      continue;
    }
    rows.push_back(std::move(row));
  }
  // With no source counted, the text form prints nothing, not even the headings, while JSON still
  // gives a document with an empty "sources" array.
  const std::string out = options->json  ? JsonDocument(rows)
                          : rows.empty() ? std::string()
                                         : TextTable(rows);
  if (auto failure = WriteOutput(platform, "-", out, OutputNaming::kUserNamed)) {
    PrintError(*failure);
    return 1;
  }
  // Reached after the rows that could be counted were written, so output and exit status 1 can
  // come together.
  return failed ? 1 : 0;
}

}  // namespace mivota::tool
