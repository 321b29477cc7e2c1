// mivota check: the linter for translators. Reports every error mivotac would stop on and what
// compiles but is probably not meant, optionally against the source of a base language.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "langdata/language_file.h"
#include "platform/posix_platform.h"
#include "textutil/cp437.h"
#include "tools/mivota/commands.h"
#include "tools/mivota/source_check.h"

namespace mivota::tool {
namespace {

constexpr int kUsageError = 2;

constexpr std::string_view kUsage =
    "Usage: mivota check [--reference BASE] [--stats] [--format text|json] [--werror] "
    "SOURCE...\n";

struct Options {
  std::string reference;
  bool stats = false;
  bool json = false;
  bool werror = false;
  std::vector<std::string> sources;
};

std::optional<Options> ParseOptions(std::span<const std::string_view> args, std::string& error) {
  Options options;
  bool only_sources = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const auto value = [&](std::string_view name) -> std::optional<std::string> {
      if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
        return std::string(arg.substr(name.size() + 1));
      }
      if (arg != name) return std::nullopt;
      if (i + 1 == args.size()) {
        error = std::string(name) + " needs a value";
        return std::nullopt;
      }
      return std::string(args[++i]);
    };
    if (only_sources || !arg.starts_with("-") || arg == "-") {
      options.sources.emplace_back(arg);
    } else if (arg == "--") {
      only_sources = true;
    } else if (arg == "--stats") {
      options.stats = true;
    } else if (arg == "--werror") {
      options.werror = true;
    } else if (auto base = value("--reference")) {
      options.reference = *base;
    } else if (auto format = value("--format")) {
      if (*format != "text" && *format != "json") {
        error = "unknown format '" + *format + "' (text or json)";
        return std::nullopt;
      }
      options.json = *format == "json";
    } else {
      if (error.empty()) error = "unknown option '" + std::string(arg) + "'";
      return std::nullopt;
    }
  }
  if (options.sources.empty()) {
    error = "no SOURCE given";
    return std::nullopt;
  }
  return options;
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
      found.push_back({Severity::kWarning,
                       "missing-string",
                       check.path,
                       0,
                       0,
                       "string " + number + " of the base language is missing (" + base.path +
                           " line " + std::to_string(base_use.first_line) + ")",
                       {}});
    } else if (here && !in_base) {
      found.push_back({Severity::kWarning, "extra-string", check.path, use.first_line, 1,
                       "string " + number + " is not in the base language " + base.path,
                       use.first_line_text});
    } else if (here && use.first_text_line != 0 && base_use.first_text_line != 0 &&
               use.placeholders != base_use.placeholders) {
      found.push_back({Severity::kWarning, "placeholders", check.path, use.first_text_line, 1,
                       "placeholders of string " + number + " differ from the base language: " +
                           Ids(use.placeholders) + " here, " + Ids(base_use.placeholders) + " in " +
                           base.path + " line " + std::to_string(base_use.first_text_line),
                       use.first_text_line_text});
    }
  }
  for (Finding& finding : found) check.findings.push_back(std::move(finding));
}

// Two sources whose language files would have the same path: the later replaces the earlier.
void CompareOutputs(std::vector<std::unique_ptr<SourceCheck>>& checks) {
  std::map<std::string, const SourceCheck*> first;
  for (auto& check : checks) {
    if (!check->complete) continue;
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::weakly_canonical(check->output_path, ec);
    const std::string key = ec ? check->output_path : path.string();
    const auto [it, inserted] = first.emplace(key, check.get());
    if (inserted) continue;
    check->findings.push_back({Severity::kWarning,
                               "same-output",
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

std::string Percent(const SourceCheck& check) {
  char share[16];
  std::snprintf(share, sizeof share, "%.1f",
                100.0 * static_cast<double>(check.text_bytes) / kMaxOffset);
  return share;
}

void PrintText(const std::vector<const Finding*>& findings) {
  std::string out;
  for (const Finding* f : findings) {
    out += f->file;
    if (f->line != 0) out += ':' + std::to_string(f->line) + ':' + std::to_string(f->column);
    out += f->severity == Severity::kError ? ": error: " : ": warning: ";
    out += f->text;
    out += '\n';
    if (f->line == 0) continue;
    out += Shown(f->source_line);
    out += '\n';
    for (std::size_t i = 0; i + 1 < f->column; ++i) {
      out += i < f->source_line.size() && f->source_line[i] == '\t' ? '\t' : ' ';
    }
    out += "^\n";
  }
  std::fwrite(out.data(), 1, out.size(), stderr);
}

// A JSON string of UTF-8 text; a byte that is no part of well-formed UTF-8 (in a file name)
// becomes U+FFFD.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const auto cp = DecodeUtf8(text, i);
    if (!cp) {
      out += "\\ufffd";
      ++i;
    } else if (*cp == '"' || *cp == '\\') {
      out += '\\';
      out += static_cast<char>(*cp);
    } else if (*cp < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(*cp));
      out += escape;
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out + "\"";
}

void PrintJson(const std::vector<const Finding*>& findings,
               const std::vector<std::unique_ptr<SourceCheck>>& checks, const Options& options,
               std::size_t errors, std::size_t warnings) {
  std::string out = "{\n  \"findings\": [";
  const char* separator = "\n";
  for (const Finding* f : findings) {
    out += separator;
    separator = ",\n";
    out += "    {\"file\": " + JsonString(f->file);
    out += ", \"line\": " + (f->line ? std::to_string(f->line) : "null");
    out += ", \"column\": " + (f->line ? std::to_string(f->column) : "null");
    out += ", \"severity\": ";
    out += f->severity == Severity::kError ? "\"error\"" : "\"warning\"";
    out += ", \"code\": " + JsonString(f->code);
    out += ", \"message\": " + JsonString(f->text) + "}";
  }
  out += findings.empty() ? "]" : "\n  ]";
  if (options.stats) {
    out += ",\n  \"stats\": [";
    separator = "\n";
    for (const auto& check : checks) {
      if (!check->complete) continue;
      out += separator;
      separator = ",\n";
      out += "    {\"file\": " + JsonString(check->path);
      out += ", \"output\": " + JsonString(Shown(OutputName(check->record.header)));
      out += ", \"entries\": " + std::to_string(IndexEntryCount(check->record));
      out += ", \"text_lines\": " + std::to_string(check->text_lines);
      out += ", \"bytes\": " + std::to_string(check->text_bytes);
      out += ", \"offset_limit_percent\": " + Percent(*check) + "}";
    }
    out += std::string_view(separator) == "\n" ? "]" : "\n  ]";
  }
  out += ",\n  \"errors\": " + std::to_string(errors);
  out += ",\n  \"warnings\": " + std::to_string(warnings) + "\n}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
}

void PrintStats(const std::vector<std::unique_ptr<SourceCheck>>& checks) {
  std::string out;
  for (const auto& check : checks) {
    if (!check->complete) continue;
    out += check->path + ": " + Shown(OutputName(check->record.header)) + ", " +
           Counted(IndexEntryCount(check->record), "entry", "entries") + ", " +
           Counted(check->text_lines, "text line", "text lines") + ", " +
           Counted(check->text_bytes, "byte", "bytes") + " of text, " + Percent(*check) +
           "% of the offset limit\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int RunCheck(std::span<const std::string_view> args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  std::string error;
  const std::optional<Options> options = ParseOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "mivota check: %s\n%s", error.c_str(), kUsage.data());
    return kUsageError;
  }

  PosixPlatform platform;
  std::unique_ptr<SourceCheck> base;
  if (!options->reference.empty()) base = CheckSource(platform, options->reference);
  std::vector<std::unique_ptr<SourceCheck>> checks;
  for (const std::string& path : options->sources) {
    checks.push_back(CheckSource(platform, path));
    if (base && base->complete && checks.back()->complete) CompareWithBase(*checks.back(), *base);
  }
  CompareOutputs(checks);
  if (base) SortFindings(*base);
  for (auto& check : checks) SortFindings(*check);

  // The base language counts with its errors only: its warnings are for its own translator. A
  // base that is among the sources as well has all its findings there.
  std::vector<const Finding*> findings;
  if (base && std::find(options->sources.begin(), options->sources.end(), options->reference) ==
                  options->sources.end()) {
    for (const Finding& f : base->findings) {
      if (f.severity == Severity::kError) findings.push_back(&f);
    }
  }
  for (const auto& check : checks) {
    for (const Finding& f : check->findings) findings.push_back(&f);
  }
  const auto errors = static_cast<std::size_t>(
      std::count_if(findings.begin(), findings.end(),
                    [](const Finding* f) { return f->severity == Severity::kError; }));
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
