// mivota check: the linter for translators. Reports every error mivotac would stop on and what
// compiles but is probably not meant, optionally against the source of a base language.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "langdata/language_file.h"
#include "textutil/cp437.h"
#include "tools/check/consistency.h"
#include "tools/check/source_check.h"
#include "tools/mivota/check_findings.h"
#include "tools/mivota/commands.h"
#include "tools/mivota/input.h"
#include "tools/mivota/options.h"
#include "tools/mivota/output.h"
#include "tools/mivota/report.h"
#include "tools/mivota/sarif.h"
#include "tools/mivota/source_text.h"
#include "tools/workflow/workflow.h"

namespace mivota::tool {
namespace {

enum OptionId { kReference, kEncoding, kStats, kFormat, kSarifRoot, kWerror, kIgnore };

constexpr Option kOptions[] = {
    {kReference, 'r', "reference", "BASE", "compare with BASE, the source of the base language"},
    EncodingOption(kEncoding),
    {kStats, 0, "stats", {}, "print output name, entries, text lines and bytes of each source"},
    {kFormat, 0, "format", "FORMAT",
     "text (the default), json (one JSON document on stdout) or sarif (one SARIF 2.1.0 log on "
     "stdout)"},
    {kSarifRoot, 0, "sarif-root", "DIR",
     "the directory that the file URIs of a SARIF log start from (default: the current one)"},
    {kWerror, 0, "werror", {}, "let warnings fail the check (exit status 1)"},
    {kIgnore, 0, "ignore", "CODE", "leave out the warnings of CODE (may be repeated)"},
};

constexpr CommandLine kCommandLine = {
    "check",
    "SOURCE...",
    "Report every error that mivotac would stop on, and what compiles but is probably not meant.",
    kOptions,
    "A SOURCE is a file, '-' for standard input, or a pattern whose last component holds the\n"
    "wildcards '*' and '?', as mivotac takes it (quote it). Findings go to standard error:\n"
    "FILE:LINE:COL: error|warning: TEXT, or FILE: error|warning: TEXT for a finding of no line.\n"
    "Without --reference, a SOURCE is compared with the base its '; base: FILE' line names.\n"
    "The codes of the warnings are in mivota-source(5).\n"
    "\n"
    "Exit status: 0 without errors, 1 with errors (with --werror also with warnings), 2 for bad\n"
    "usage.\n",
};

struct Options {
  std::string reference;
  std::optional<Encoding> encoding;
  bool stats = false;
  bool json = false;   // the findings go to standard output as a document, their names as they are
  bool sarif = false;  // that document is a SARIF log
  std::string sarif_root;
  bool werror = false;
  std::set<FindingCode> ignored;
  std::vector<std::string> sources;
};

// The options of a parsed command line; a usage error gives its report in `error`.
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
      case kStats:
        options.stats = true;
        break;
      case kFormat:
        if (option.value == "sarif") {
          options.json = options.sarif = true;
          break;
        }
        if (const std::optional<bool> json = IsJsonFormat(option.value, error)) {
          options.json = *json;
          options.sarif = false;
          break;
        }
        error = "unknown format '" + NameForErrors(option.value) + "' (text, json or sarif)";
        return std::nullopt;
      case kSarifRoot:
        options.sarif_root = option.value;
        break;
      case kWerror:
        options.werror = true;
        break;
      case kIgnore: {
        const std::optional<FindingCode> code = FindingCodeNamed(option.value);
        if (!code) {
          error = "--ignore: '" + NameForErrors(option.value) + "' is no code of a finding";
          return std::nullopt;
        }
        if (KindOf(*code).severity == Severity::kError) {
          error = "--ignore: '" + NameForErrors(option.value) +
                  "' is an error, which cannot be left out";
          return std::nullopt;
        }
        options.ignored.insert(*code);
        break;
      }
    }
  }
  if (!options.sarif_root.empty() && !options.sarif) {
    error = "--sarif-root needs --format=sarif";
    return std::nullopt;
  }
  if (options.sarif && options.stats) {
    error = "--stats has no place in a SARIF log (use --format=json)";
    return std::nullopt;
  }
  options.sources = parsed.operands;
  if (options.sources.empty()) {
    error = "no SOURCE given";
    return std::nullopt;
  }
  const auto stdin_uses = std::count(options.sources.begin(), options.sources.end(), "-") +
                          (options.reference == "-" ? 1 : 0);
  if (stdin_uses > 1) {
    error = "standard input ('-') can be read once only";
    return std::nullopt;
  }
  return options;
}

// The sources that `source` names (ExpandOperand); a pattern that matches nothing is a finding
// of its own.
std::vector<NamedInput> Expand(Platform& platform, const std::string& source,
                               std::vector<Finding>& unmatched) {
  std::vector<NamedInput> paths = ExpandOperand(platform, source);
  if (paths.empty()) {
    unmatched.push_back({FindingCode::kNoMatch, source, 0, 0, "no file matches the pattern", {}});
  }
  return paths;
}

// The placeholders as the message of a difference names them: "%N %s", "none".
std::string Ids(const PlaceholderCounts& counts) {
  std::string out;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    std::string id = "%";
    id += kPlaceholderIds[i];
    // A count beyond a few is given as a number, so that the message stays a line.
    const std::uint64_t written = counts[i] <= 8 ? counts[i] : 1;
    for (std::uint64_t n = 0; n < written; ++n) {
      if (!out.empty()) out += ' ';
      out += id;
    }
    if (written != counts[i]) out += " (" + std::to_string(counts[i]) + " times)";
  }
  return out.empty() ? "none" : out;
}

// A name within the text of a finding: as standard error shows it in the text report, as it is in
// the JSON document.
std::string NameInText(std::string_view name, bool json) {
  return json ? std::string(name) : NameForErrors(name);
}

// The line `line` of the base language, which a finding of a translation compares with.
RelatedPlace BasePlace(const SourceCheck& base, std::uint64_t line, const std::string& what) {
  return {base.path, line, 1, "the base language's " + what};
}

// What the translated parts of the strings of `check` change of their base parts in `base`
// (consistency.h), each at the part's first line. A part that is an untranslated copy of the
// base's is left alone.
void CompareParts(const SourceCheck& check, const SourceCheck& base, const std::string& base_path,
                  std::vector<Finding>& lined) {
  for (std::size_t n = 1; n <= kMaxStringNumber; ++n) {
    const StringUse& use = check.strings[n];
    const StringUse& base_use = base.strings[n];
    if (check.record.slots[n] == nullptr || base.record.slots[n] == nullptr) continue;
    const std::string number = std::to_string(n);
    const auto add = [&](const Difference& difference, std::uint64_t line,
                         const std::string& line_text, std::string_view part,
                         std::uint64_t base_line) {
      lined.push_back({difference.code,
                       check.path,
                       line,
                       1,
                       std::string(part) + " of string " + number + ": " + difference.text + " (" +
                           base_path + " line " + std::to_string(base_line) + ")",
                       line_text,
                       {BasePlace(base, base_line, std::string(part) + " of string " + number)}});
    };
    if (use.text_lines != 0 && base_use.text_lines != 0 &&
        !(use.text_mark && use.text == base_use.text)) {
      for (const Difference& difference : CompareTexts(use.text, base_use.text)) {
        add(difference, use.first_text_line, use.first_text_line_text, "text",
            base_use.first_text_line);
      }
    }
    for (std::size_t k = 0; k < use.keys.size() && k < base_use.keys.size(); ++k) {
      const StringUse::Key& key = use.keys[k];
      const StringUse::Key& base_key = base_use.keys[k];
      if (key.mark && key.text == base_key.text) continue;
      const std::string part = k == 0 ? "key line" : "key line " + std::to_string(k + 1);
      for (const Difference& difference : CompareTexts(key.text, base_key.text)) {
        add(difference, key.line, key.line_text, part, base_key.line);
      }
    }
    if (use.key_lines != 0 || base_use.key_lines != 0) {
      std::vector<std::string> keys;
      for (const StringUse::Key& key : use.keys) keys.push_back(key.text);
      const bool keyed = !use.keys.empty();
      for (const Difference& difference : CompareKeys(keys, use.key_lines, base_use.key_lines)) {
        add(difference, keyed ? use.keys.front().line : use.first_line,
            keyed ? use.keys.front().line_text : use.first_line_text, "keys",
            base_use.keys.empty() ? base_use.first_line : base_use.keys.front().line);
      }
    }
  }
}

// Numbers missing from or extra to the base language, and texts whose placeholders differ: those
// of a line go to `sink` in line order with those in `lined`, the others to the source's findings
// of no line.
void CompareWithBase(Platform& platform, SourceCheck& check, const SourceCheck& base, bool json,
                     FindingSink& sink, std::vector<Finding> lined) {
  const std::string base_path = NameInText(base.path, json);
  for (std::size_t n = 1; n <= kMaxStringNumber; ++n) {
    const bool in_base = base.record.slots[n] != nullptr;
    const bool here = check.record.slots[n] != nullptr;
    const StringUse& use = check.strings[n];
    const StringUse& base_use = base.strings[n];
    const std::string number = std::to_string(n);
    if (in_base && !here) {
      check.unlined.push_back({FindingCode::kMissingString,
                               check.path,
                               0,
                               0,
                               "string " + number + " of the base language is missing (" +
                                   base_path + " line " + std::to_string(base_use.first_line) + ")",
                               {},
                               {BasePlace(base, base_use.first_line, "string " + number)}});
    } else if (here && !in_base) {
      lined.push_back({FindingCode::kExtraString, check.path, use.first_line, 1,
                       "string " + number + " is not in the base language " + base_path,
                       use.first_line_text});
    } else if (here && use.first_text_line != 0 && base_use.first_text_line != 0 &&
               use.placeholders != base_use.placeholders) {
      lined.push_back({FindingCode::kPlaceholders,
                       check.path,
                       use.first_text_line,
                       1,
                       "placeholders of string " + number + " differ from the base language: " +
                           Ids(use.placeholders) + " here, " + Ids(base_use.placeholders) + " in " +
                           base_path + " line " + std::to_string(base_use.first_text_line),
                       use.first_text_line_text,
                       {BasePlace(base, base_use.first_text_line, "text of string " + number)}});
    }
  }
  // The base checked among the sources is the same text as itself.
  if (!NameOneFile(platform, check.path, base.path)) {
    CompareParts(check, base, base_path, lined);
  }
  SortFindings(lined);
  for (const Finding& finding : lined) sink.Found(finding);
}

// What the translation workflow warns of in the translation against the base, from what the
// check keeps of both as they stream: an untranslated mark that `mivota update` would give the
// base text back ("mark-text": the part's lines are a copy of the base's while the mark holds
// another text, a translation typed on the mark line), and a translated part that begins or ends
// with a line break (CR LF) where its base text does not, or the other way round
// ("line-breaks"). The streamed form of workflow::TranslationWarnings, which a test holds equal
// to it.
void WorkflowFindings(const SourceCheck& check, const SourceCheck& base,
                      std::vector<Finding>& lined) {
  // Update refuses a source without LANGID:, and warns of nothing then.
  if (!check.has_langid) return;
  struct Side {
    const std::optional<StringUse::Mark>* mark;
    std::uint64_t values;
    std::string_view meaning;  // its first bytes
    std::string_view end;      // its last two bytes
    std::uint64_t line;
    const std::string* line_text;
  };
  const auto compare = [&](const Side& part, const Side& base_part, bool key) {
    const std::optional<StringUse::Mark>& mark = *part.mark;
    const bool copy = part.values == base_part.values;
    std::optional<std::string> mark_meaning;
    if (mark) {
      mark_meaning = key ? workflow::KeyMeaning(mark->value) : workflow::TextMeaning(mark->value);
      mark_meaning->resize(std::min(mark_meaning->size(), StringUse::kKeptText));
    }
    if (mark && copy && *mark_meaning != base_part.meaning && *mark_meaning != part.meaning) {
      lined.push_back({FindingCode::kMarkText, check.path, mark->line, 1,
                       "this mark holds a text that is neither the base text nor that of its "
                       "lines (a translation typed on the mark line?): update keeps the line as "
                       "the comment '; was: ...' and gives the mark its text; a translation "
                       "belongs on the line below it",
                       mark->line_text});
    }
    if (mark && (copy || *mark_meaning == part.meaning)) return;  // untranslated
    constexpr std::string_view kCrLf = "\r\n";
    std::string differ;
    for (const bool at_end : {false, true}) {
      const auto has = [&](const Side& side) {
        return at_end ? side.end == kCrLf : side.meaning.starts_with(kCrLf);
      };
      if (has(part) == has(base_part)) continue;
      differ = std::string(has(base_part) ? "the base text " : "the translation ") +
               (at_end ? "ends" : "begins") + " with a line break (CR LF) and " +
               (has(base_part) ? "the translation" : "the base text") + " does not";
      break;
    }
    if (differ.empty()) return;
    lined.push_back({FindingCode::kLineBreaks, check.path, part.line, 1,
                     differ + ": PO tools refuse such a pair, so po export keeps its breaks as "
                              "^M^J",
                     *part.line_text});
  };
  for (std::size_t n = 1; n <= kMaxStringNumber; ++n) {
    const StringUse& use = check.strings[n];
    const StringUse& base_use = base.strings[n];
    if (check.record.slots[n] == nullptr || base.record.slots[n] == nullptr) continue;
    if (use.text_lines != 0 && base_use.text_lines != 0) {
      compare({&use.text_mark, use.text_values, use.text, use.text_end, use.first_text_line,
               &use.first_text_line_text},
              {&base_use.text_mark, base_use.text_values, base_use.text, base_use.text_end,
               base_use.first_text_line, &base_use.first_text_line_text},
              false);
    }
    for (std::size_t k = 0; k < use.keys.size() && k < base_use.keys.size(); ++k) {
      const StringUse::Key& key = use.keys[k];
      const StringUse::Key& base_key = base_use.keys[k];
      const auto end = [](const std::string& text) {
        return std::string_view(text).substr(text.size() - std::min<std::size_t>(text.size(), 2));
      };
      compare({&key.mark, key.values, key.text, end(key.text), key.line, &key.line_text},
              {&base_key.mark, base_key.values, base_key.text, end(base_key.text), base_key.line,
               &base_key.line_text},
              true);
    }
  }
}

// A translation that compiles to the base language's own file name: compiling it would replace
// the language file of the base. The base itself, checked among the sources, is no such.
void CompareOutputWithBase(Platform& platform, SourceCheck& check, const SourceCheck& base,
                           bool json) {
  if (NameOneFile(platform, check.path, base.path)) return;
  const std::string name = OutputName(check.record.header);
  if (name != OutputName(base.record.header)) return;
  check.unlined.push_back({FindingCode::kBaseOutput,
                           check.path,
                           0,
                           0,
                           "output name " + QuotedText(name) + " is that of the base language " +
                               NameInText(base.path, json) +
                               ": compiling this source replaces the base language's file "
                               "(give it a LANGID: of its own)",
                           {}});
}

// Two sources whose language files would have the same path: the later replaces the earlier.
// `first` holds the source of each output path met so far.
void CompareOutput(Platform& platform, SourceCheck& check, bool json,
                   std::map<std::string, std::string>& first) {
  if (!check.complete) return;
  const auto [it, inserted] = first.emplace(OutputKey(platform, check.output_path), check.path);
  if (inserted) return;
  check.unlined.push_back({FindingCode::kSameOutput,
                           check.path,
                           0,
                           0,
                           "output name " + QuotedText(OutputName(check.record.header)) +
                               " is also that of " + NameInText(it->second, json) +
                               ": the language file of one replaces that of the other",
                           {}});
}

std::string Counted(std::uint64_t n, std::string_view one, std::string_view more) {
  return std::to_string(n) + ' ' + std::string(n == 1 ? one : more);
}

// What --stats says of a source that could be read.
struct Stats {
  std::string file;
  std::string output;  // the output name, as UTF-8
  std::size_t entries;
  std::uint64_t text_lines;
  std::uint64_t bytes;

  // The share of the offset limit that the texts use, in percent.
  double Percent() const { return 100.0 * static_cast<double>(bytes) / kMaxOffset; }
};

Stats StatsOf(const SourceCheck& check) {
  return {check.path, Shown(OutputName(check.record.header)), IndexEntryCount(check.record),
          check.text_lines, check.text_bytes};
}

using Json = nlohmann::ordered_json;

// `value` as JSON text, a file name that is no UTF-8 with its stray bytes as U+FFFD.
std::string Dumped(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

// The report of a run, written as the findings come: the text form on standard error, or the
// JSON document on standard output (a SARIF log at the end of the run). It counts errors and
// warnings, leaves out the warnings of
// --ignore, and shows of a source what ShownFindings lets through, counting the others.
class Report final : public FindingSink {
 public:
  explicit Report(const Options& options) : options_(options) {}

  // The findings that follow are those of `file`; `errors_only` leaves out its warnings (a base
  // language that is not among the sources).
  void BeginSource(const std::string& file, bool errors_only) {
    file_ = file;
    errors_only_ = errors_only;
    shown_ = ShownFindings();
  }

  void Found(const Finding& f) override {
    const bool error = f.severity() == Severity::kError;
    if (!error && (errors_only_ || options_.ignored.contains(f.code))) return;
    (error ? errors_ : warnings_) += 1;
    if (!shown_.Show(f)) return;
    if (options_.sarif) {
      // The log is one JSON value: it is written whole at the end.
      logged_.push_back(f);
    } else if (options_.json) {
      WriteJson(f);
    } else {
      const FindingText text = TextOf(f);
      PrintError(text.line);
      PrintError(text.caret_lines, Text::kCaretLines);
    }
  }

  // Ends the findings of the source, saying how many were not shown.
  void EndSource() {
    if (shown_.omitted() == 0) return;
    all_omitted_ += shown_.omitted();
    if (!options_.json) {
      PrintError(OfFile(file_, shown_.omitted_errors() ? Severity::kError : Severity::kWarning,
                        Counted(shown_.omitted(), "more finding", "more findings") + " not shown"));
    }
  }

  // Ends the report: the statistics and the counts.
  void Finish(const std::vector<Stats>& stats, std::string_view cwd) {
    if (options_.sarif) {
      PrintOut(SarifLog(logged_, options_.sarif_root, cwd));
    } else if (options_.json) {
      FinishJson(stats);
    } else if (options_.stats) {
      PrintStats(stats);
    }
  }

  std::uint64_t errors() const { return errors_; }
  std::uint64_t warnings() const { return warnings_; }

 private:
  void WriteJson(const Finding& f) {
    const auto place = [&](std::uint64_t n) { return f.line != 0 ? Json(n) : Json(); };
    const Json object = {{"file", f.file},
                         {"line", place(f.line)},
                         {"column", place(f.column)},
                         {"severity", f.severity() == Severity::kError ? "error" : "warning"},
                         {"code", KindOf(f.code).name},
                         {"message", f.text}};
    // The object two levels deep in the document, as the whole document would be dumped.
    std::string out = json_begun_ ? ",\n    " : "{\n  \"findings\": [\n    ";
    json_begun_ = true;
    for (const char c : Dumped(object)) {
      out += c;
      if (c == '\n') out += "    ";
    }
    PrintOut(out);
  }

  void FinishJson(const std::vector<Stats>& stats) {
    Json tail = Json::object();
    if (options_.stats) {
      Json listed = Json::array();
      for (const Stats& s : stats) {
        listed.push_back({{"file", s.file},
                          {"output", s.output},
                          {"entries", s.entries},
                          {"text_lines", s.text_lines},
                          {"bytes", s.bytes},
                          {"offset_limit_percent", std::round(s.Percent() * 10) / 10}});
      }
      tail["stats"] = std::move(listed);
    }
    tail["errors"] = errors_;
    tail["warnings"] = warnings_;
    tail["omitted"] = all_omitted_;
    // The rest of the document after the findings: the tail's members, and its closing brace.
    std::string out = json_begun_ ? "\n  ],\n" : "{\n  \"findings\": [],\n";
    out += Dumped(tail).substr(2);
    out += '\n';
    PrintOut(out);
  }

  static void PrintStats(const std::vector<Stats>& stats) {
    std::string out;
    for (const Stats& s : stats) {
      char share[16];
      std::snprintf(share, sizeof share, "%.1f", s.Percent());
      out += NameForOutput(s.file) + ": " + s.output + ", " +
             Counted(s.entries, "entry", "entries") + ", " +
             Counted(s.text_lines, "text line", "text lines") + ", " +
             Counted(s.bytes, "byte", "bytes") + " of text, " + share + "% of the offset limit\n";
    }
    PrintOut(out);
  }

  const Options& options_;
  std::string file_;
  bool errors_only_ = false;
  ShownFindings shown_;
  std::uint64_t all_omitted_ = 0;
  std::uint64_t errors_ = 0;
  std::uint64_t warnings_ = 0;
  bool json_begun_ = false;
  std::vector<Finding> logged_;
};

// Findings that go nowhere: the base language checked again as one of the sources.
class Discard final : public FindingSink {
 public:
  void Found(const Finding&) override {}
};

// Hands each finding of no line of `check` to `report`.
void ReportUnlined(const SourceCheck& check, FindingSink& report) {
  for (const Finding& finding : check.unlined) report.Found(finding);
}

}  // namespace

int RunCheck(Context& context, std::span<const std::string_view> args) {
  const ParsedCommandLine parsed = ParseCommandLine(kCommandLine, args);
  if (parsed.exit_status) return FinishWithoutRunning(parsed);
  std::string error;
  const std::optional<Options> options = TakeOptions(parsed, error);
  if (!options) return UsageError(kCommandLine, error);

  Platform& platform = context.platform;
  Report report(*options);
  // The patterns are expanded first: a pattern that matches nothing is reported before the
  // sources.
  std::vector<Finding> unmatched;
  std::vector<NamedInput> paths;
  for (const std::string& source : options->sources) {
    for (NamedInput& path : Expand(platform, source, unmatched)) paths.push_back(std::move(path));
  }
  for (const Finding& f : unmatched) {
    report.BeginSource(f.file, false);
    report.Found(f);
    report.EndSource();
  }

  // The base language counts with its errors only: its warnings are for its own translator. A
  // base that is among the sources as well has all its findings there.
  std::unique_ptr<SourceCheck> base;
  if (!options->reference.empty()) {
    const bool base_checked =
        std::ranges::find(paths, options->reference, &NamedInput::path) != paths.end();
    Discard discard;
    FindingSink& sink = base_checked ? static_cast<FindingSink&>(discard) : report;
    report.BeginSource(options->reference, true);
    base = CheckSource(platform, options->reference, sink, Input::Naming::kOwn, options->encoding,
                       Encoding::kCp437);
    ReportUnlined(*base, sink);
    report.EndSource();
  }

  // The bases that sources declare, by path, each checked once.
  std::map<std::string, std::unique_ptr<SourceCheck>> declared_bases;
  std::map<std::string, std::string> outputs;  // each output path, and the first source of it
  std::vector<Stats> stats;
  for (const auto& [path, naming] : paths) {
    // Nothing more can be reported once the report's stream failed.
    if (Stream::Output().error() != 0 || Stream::Error().error() != 0) break;
    report.BeginSource(path, false);
    const std::unique_ptr<SourceCheck> check =
        CheckSource(platform, path, report, naming, options->encoding, Encoding::kCp437);
    // Without --reference, a source is compared with the base it declares, checked once.
    const SourceCheck* against = base.get();
    if (!base && check->declared_base) {
      std::unique_ptr<SourceCheck>& declared = declared_bases[*check->declared_base];
      if (!declared) {
        const bool base_checked =
            std::ranges::find(paths, *check->declared_base, &NamedInput::path) != paths.end();
        Discard discard;
        FindingSink& sink = base_checked ? static_cast<FindingSink&>(discard) : report;
        report.BeginSource(*check->declared_base, true);
        declared = CheckSource(platform, *check->declared_base, sink, Input::Naming::kOwn,
                               options->encoding, check->encoding);
        ReportUnlined(*declared, sink);
        report.EndSource();
        report.BeginSource(path, false);
      }
      against = declared.get();
    }
    if (against && against->complete && check->complete) {
      std::vector<Finding> lined;
      WorkflowFindings(*check, *against, lined);
      CompareWithBase(platform, *check, *against, options->json, report, std::move(lined));
      CompareOutputWithBase(platform, *check, *against, options->json);
    }
    CompareOutput(platform, *check, options->json, outputs);
    ReportUnlined(*check, report);
    report.EndSource();
    if (check->complete) stats.push_back(StatsOf(*check));
  }
  report.Finish(stats, platform.WorkingDirectory());
  return report.errors() != 0 || (options->werror && report.warnings() != 0) ? 1 : 0;
}

SourceFindings CheckFindings(Platform& platform, const std::string& path,
                             const SourceOpener& open) {
  // Keeps what the report would show: a base's errors only, the first findings of each part.
  class Collect final : public FindingSink {
   public:
    explicit Collect(std::vector<Finding>& findings) : findings_(findings) {}
    void Begin(bool errors_only) {
      errors_only_ = errors_only;
      shown_ = ShownFindings();
    }
    void Found(const Finding& f) override {
      if (f.severity() != Severity::kError && errors_only_) return;
      if (shown_.Show(f)) findings_.push_back(f);
    }

   private:
    std::vector<Finding>& findings_;
    bool errors_only_ = false;
    ShownFindings shown_;
  };
  SourceFindings result;
  Collect report(result.findings);
  report.Begin(false);
  const std::unique_ptr<SourceCheck> check = open(path, report, Encoding::kCp437);
  result.declared_base = check->declared_base;
  if (check->declared_base) {
    const bool itself = *check->declared_base == path;
    Discard discard;
    report.Begin(true);
    FindingSink& sink = itself ? static_cast<FindingSink&>(discard) : report;
    const std::unique_ptr<SourceCheck> base = open(*check->declared_base, sink, check->encoding);
    ReportUnlined(*base, sink);
    report.Begin(false);
    if (base->complete && check->complete) {
      std::vector<Finding> lined;
      WorkflowFindings(*check, *base, lined);
      CompareWithBase(platform, *check, *base, true, report, std::move(lined));
      CompareOutputWithBase(platform, *check, *base, true);
    }
  }
  ReportUnlined(*check, report);
  return result;
}

}  // namespace mivota::tool
