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
#include "platform/posix_platform.h"
#include "textutil/cp437.h"
#include "tools/mivota/commands.h"
#include "tools/mivota/input.h"
#include "tools/mivota/options.h"
#include "tools/mivota/output.h"
#include "tools/mivota/report.h"
#include "tools/mivota/source_check.h"

namespace mivota::tool {
namespace {

enum OptionId { kReference, kStats, kFormat, kWerror, kIgnore };

constexpr Option kOptions[] = {
    {kReference, 'r', "reference", "BASE", "compare with BASE, the source of the base language"},
    {kStats, 0, "stats", {}, "print output name, entries, text lines and bytes of each source"},
    {kFormat, 0, "format", "FORMAT", "text (the default), or json: one JSON document on stdout"},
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
    "The codes of the warnings are in mivota(1).\n"
    "\n"
    "Exit status: 0 without errors, 1 with errors (with --werror also with warnings), 2 for bad\n"
    "usage.\n",
};

struct Options {
  std::string reference;
  bool stats = false;
  bool json = false;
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
      case kStats:
        options.stats = true;
        break;
      case kFormat:
        if (option.value != "text" && option.value != "json") {
          error = "unknown format '" + option.value + "' (text or json)";
          return std::nullopt;
        }
        options.json = option.value == "json";
        break;
      case kWerror:
        options.werror = true;
        break;
      case kIgnore: {
        const std::optional<FindingCode> code = FindingCodeNamed(option.value);
        if (!code) {
          error = "--ignore: '" + option.value + "' is no code of a finding";
          return std::nullopt;
        }
        if (KindOf(*code).severity == Severity::kError) {
          error = "--ignore: '" + option.value + "' is an error, which cannot be left out";
          return std::nullopt;
        }
        options.ignored.insert(*code);
        break;
      }
    }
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
std::vector<std::string> Expand(Platform& platform, const std::string& source,
                                std::vector<Finding>& unmatched) {
  std::vector<std::string> paths = ExpandOperand(platform, source);
  if (paths.empty()) {
    unmatched.push_back({FindingCode::kNoMatch, source, 0, 0, "no file matches the pattern", {}});
  }
  return paths;
}

std::string Ids(std::string_view ids) {
  if (ids.empty()) return "none";
  std::string out;
  for (const char id : ids) {
    if (!out.empty()) out += ' ';
    out += '%' + Shown({&id, 1});
  }
  return out;
}

// Numbers missing from or extra to the base language, and texts whose placeholders differ.
void CompareWithBase(SourceCheck& check, const SourceCheck& base) {
  std::vector<Finding> found;
  for (std::size_t n = 1; n <= kMaxStringNumber; ++n) {
    const bool in_base = base.record.slots[n] != nullptr;
    const bool here = check.record.slots[n] != nullptr;
    const StringUse& use = check.strings[n];
    const StringUse& base_use = base.strings[n];
    const std::string number = std::to_string(n);
    if (in_base && !here) {
      found.push_back({FindingCode::kMissingString,
                       check.path,
                       0,
                       0,
                       "string " + number + " of the base language is missing (" + base.path +
                           " line " + std::to_string(base_use.first_line) + ")",
                       {}});
    } else if (here && !in_base) {
      found.push_back({FindingCode::kExtraString, check.path, use.first_line, 1,
                       "string " + number + " is not in the base language " + base.path,
                       use.first_line_text});
    } else if (here && use.first_text_line != 0 && base_use.first_text_line != 0 &&
               use.placeholders != base_use.placeholders) {
      found.push_back({FindingCode::kPlaceholders, check.path, use.first_text_line, 1,
                       "placeholders of string " + number + " differ from the base language: " +
                           Ids(use.placeholders) + " here, " + Ids(base_use.placeholders) + " in " +
                           base.path + " line " + std::to_string(base_use.first_text_line),
                       use.first_text_line_text});
    }
  }
  for (Finding& finding : found) check.findings.push_back(std::move(finding));
}

// A translation that compiles to the base language's own file name: compiling it would replace
// the language file of the base. The base itself, checked among the sources, is no such.
void CompareOutputWithBase(SourceCheck& check, const SourceCheck& base) {
  std::error_code ec;
  if (check.path == base.path || std::filesystem::equivalent(check.path, base.path, ec)) return;
  const std::string name = OutputName(check.record.header);
  if (name != OutputName(base.record.header)) return;
  check.findings.push_back({FindingCode::kBaseOutput,
                            check.path,
                            0,
                            0,
                            "output name '" + Shown(name) + "' is that of the base language " +
                                base.path +
                                ": compiling this source replaces the base language's file "
                                "(give it a LANGID: of its own)",
                            {}});
}

// Two sources whose language files would have the same path: the later replaces the earlier.
void CompareOutputs(std::vector<std::unique_ptr<SourceCheck>>& checks) {
  std::map<std::string, const SourceCheck*> first;
  for (auto& check : checks) {
    if (!check->complete) continue;
    const auto [it, inserted] = first.emplace(OutputKey(check->output_path), check.get());
    if (inserted) continue;
    check->findings.push_back({FindingCode::kSameOutput,
                               check->path,
                               0,
                               0,
                               "output name '" + Shown(OutputName(check->record.header)) +
                                   "' is also that of " + it->second->path +
                                   ": the language file of one replaces that of the other",
                               {}});
  }
}

std::string Counted(std::uint64_t n, std::string_view one, std::string_view more) {
  return std::to_string(n) + ' ' + std::string(n == 1 ? one : more);
}

// The share of the offset limit that the texts use, in percent.
double Percent(const SourceCheck& check) {
  return 100.0 * static_cast<double>(check.text_bytes) / kMaxOffset;
}

void PrintText(const std::vector<const Finding*>& findings) {
  std::string out;
  for (const Finding* f : findings) {
    out += ReportLine(*f);
    if (KindOf(f->code).system_failure || f->line == 0) continue;
    out += Shown(f->source_line);
    out += '\n';
    for (std::size_t i = 0; i + 1 < f->column; ++i) {
      out += i < f->source_line.size() && f->source_line[i] == '\t' ? '\t' : ' ';
    }
    out += "^\n";
  }
  PrintError(out);
}

void PrintJson(const std::vector<const Finding*>& findings,
               const std::vector<std::unique_ptr<SourceCheck>>& checks, const Options& options,
               std::size_t errors, std::size_t warnings) {
  using Json = nlohmann::ordered_json;
  const auto place = [](std::uint64_t n, std::uint64_t line) { return line ? Json(n) : Json(); };
  Json listed = Json::array();
  for (const Finding* f : findings) {
    listed.push_back({{"file", f->file},
                      {"line", place(f->line, f->line)},
                      {"column", place(f->column, f->line)},
                      {"severity", f->severity() == Severity::kError ? "error" : "warning"},
                      {"code", KindOf(f->code).name},
                      {"message", f->text}});
  }
  Json document = {{"findings", std::move(listed)}};
  if (options.stats) {
    Json stats = Json::array();
    for (const auto& check : checks) {
      if (!check->complete) continue;
      stats.push_back({{"file", check->path},
                       {"output", Shown(OutputName(check->record.header))},
                       {"entries", IndexEntryCount(check->record)},
                       {"text_lines", check->text_lines},
                       {"bytes", check->text_bytes},
                       {"offset_limit_percent", std::round(Percent(*check) * 10) / 10}});
    }
    document["stats"] = std::move(stats);
  }
  document["errors"] = errors;
  document["warnings"] = warnings;
  // A file name that is no UTF-8 shows its stray bytes as U+FFFD.
  const std::string out =
      document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
}

void PrintStats(const std::vector<std::unique_ptr<SourceCheck>>& checks) {
  std::string out;
  for (const auto& check : checks) {
    if (!check->complete) continue;
    char share[16];
    std::snprintf(share, sizeof share, "%.1f", Percent(*check));
    out += check->path + ": " + Shown(OutputName(check->record.header)) + ", " +
           Counted(IndexEntryCount(check->record), "entry", "entries") + ", " +
           Counted(check->text_lines, "text line", "text lines") + ", " +
           Counted(check->text_bytes, "byte", "bytes") + " of text, " + share +
           "% of the offset limit\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int RunCheck(std::span<const std::string_view> args) {
  const ParsedCommandLine parsed = ParseCommandLine(kCommandLine, args);
  if (parsed.exit_status) return FinishWithoutRunning(parsed);
  std::string error;
  const std::optional<Options> options = TakeOptions(parsed, error);
  if (!options) return UsageError(kCommandLine, error);

  PosixPlatform platform;
  std::unique_ptr<SourceCheck> base;
  if (!options->reference.empty()) base = CheckSource(platform, options->reference);
  std::vector<Finding> unmatched;
  std::vector<std::unique_ptr<SourceCheck>> checks;
  for (const std::string& source : options->sources) {
    for (const std::string& path : Expand(platform, source, unmatched)) {
      checks.push_back(CheckSource(platform, path));
      if (base && base->complete && checks.back()->complete) {
        CompareWithBase(*checks.back(), *base);
        CompareOutputWithBase(*checks.back(), *base);
      }
    }
  }
  CompareOutputs(checks);
  if (base) SortFindings(*base);
  for (auto& check : checks) SortFindings(*check);

  // The base language counts with its errors only: its warnings are for its own translator. A
  // base that is among the sources as well has all its findings there.
  std::vector<const Finding*> findings;
  for (const Finding& f : unmatched) findings.push_back(&f);
  const bool base_checked = std::any_of(checks.begin(), checks.end(), [&](const auto& check) {
    return check->path == options->reference;
  });
  if (base && !base_checked) {
    for (const Finding& f : base->findings) {
      if (f.severity() == Severity::kError) findings.push_back(&f);
    }
  }
  for (const auto& check : checks) {
    for (const Finding& f : check->findings) {
      if (!options->ignored.contains(f.code)) findings.push_back(&f);
    }
  }
  const auto errors = static_cast<std::size_t>(
      std::count_if(findings.begin(), findings.end(),
                    [](const Finding* f) { return f->severity() == Severity::kError; }));
  const std::size_t warnings = findings.size() - errors;

  if (options->json) {
    PrintJson(findings, checks, *options, errors, warnings);
  } else {
    PrintText(findings);
    if (options->stats) PrintStats(checks);
  }
  return errors != 0 || (options->werror && warnings != 0) ? 1 : 0;
}

}  // namespace mivota::tool
