// mivota update: translation sources brought in step with the source of the base language, in
// place (tools/workflow/workflow.h).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "tools/mivota/commands.h"
#include "tools/mivota/options.h"
#include "tools/mivota/output.h"
#include "tools/mivota/report.h"
#include "tools/mivota/source_check.h"
#include "tools/mivota/workflow_io.h"
#include "tools/workflow/unified_diff.h"
#include "tools/workflow/workflow.h"

namespace mivota::tool {
namespace {

enum OptionId { kReference, kFill, kDryRun };

constexpr Option kOptions[] = {
    {kReference, 'r', "reference", "BASE", "the source of the base language"},
    {kFill, 0, "fill", {}, "a copy of the base lines under each untranslated mark without lines"},
    {kDryRun, 0, "dry-run", {}, "change nothing: print what would change as a unified diff"},
};

constexpr CommandLine kCommandLine = {
    "update",
    "--reference=BASE SOURCE...",
    "Bring each translation SOURCE in step with BASE, in place.",
    kOptions,
    "Strings new in BASE are added marked untranslated, strings BASE no longer has become\n"
    "obsolete, a translation whose base text changed is marked for review; the marks are in\n"
    "mivota-source(5). Every line with nothing to change stays as it was, and a second run\n"
    "changes nothing. Each SOURCE is replaced all or nothing (through a symbolic link, the file\n"
    "it leads to); one that is BASE itself, or compiles to BASE's output name, is refused. BASE\n"
    "is a file, '-' for standard input, a FIFO or a device; with --dry-run a SOURCE may be one\n"
    "as well.\n"
    "\n"
    "Exit status: 0 when every SOURCE is in step (with --dry-run: nothing would change), 1 when\n"
    "a SOURCE or BASE cannot be read, is refused or cannot be written (with --dry-run also when\n"
    "something would change), 2 for bad usage.\n",
};

struct Options {
  std::string reference;
  workflow::UpdateOptions update;
  bool dry_run = false;
  std::vector<std::string> sources;
};

// The options of a parsed command line; a usage error gives its report in `error`.
std::optional<Options> TakeOptions(const ParsedCommandLine& parsed, std::string& error) {
  Options options;
  bool has_reference = false;
  for (const ParsedCommandLine::Value& option : parsed.options) {
    switch (option.id) {
      case kReference:
        options.reference = option.value;
        has_reference = true;
        break;
      case kFill:
        options.update.fill = true;
        break;
      case kDryRun:
        options.dry_run = true;
        break;
    }
  }
  options.sources = parsed.operands;
  if (!has_reference) {
    error = "no --reference BASE given";
  } else if (options.sources.empty()) {
    error = "no SOURCE given";
  } else if (std::count(options.sources.begin(), options.sources.end(), "-") +
                 (options.reference == "-" ? 1 : 0) >
             1) {
    error = "standard input ('-') can be read once only";
  } else if (!options.dry_run &&
             std::count(options.sources.begin(), options.sources.end(), "-") != 0) {
    error = "standard input ('-') cannot be updated in place (--dry-run shows what would change)";
  } else {
    return options;
  }
  return std::nullopt;
}

// What became of one source.
enum class Outcome { kInStep, kWouldChange, kFailed };

// Updates one source (a dry run only looks); a failure is reported.
Outcome UpdateOne(Platform& platform, const Options& options, const SourceFile& base,
                  const std::optional<std::string>& base_output, const std::string& path) {
  // A source replaced in place is locked from before it is read until after its rename: two
  // updates of one source take turns, and none writes over the other's work.
  FileLock lock;
  if (!options.dry_run) {
    if (auto failure = LockForRewrite(lock, path)) {
      PrintError(*failure);
      return Outcome::kFailed;
    }
  }
  SourceFile file;
  if (auto failure = ReadSourceFile(platform, path, file)) {
    PrintError(*failure);
    return Outcome::kFailed;
  }
  if (auto failure = CheckLockedFileRead(lock, file.identity, path)) {
    PrintError(*failure);
    return Outcome::kFailed;
  }
  if (!options.dry_run && !file.identity) {
    PrintError(OfFile(path, Severity::kError,
                      "is no regular file: update replaces a source in place (--dry-run shows "
                      "what would change)"));
    return Outcome::kFailed;
  }
  if (SameFile(file.identity, base.identity)) {
    PrintError(OfFile(path, Severity::kError,
                      "is the base " + NameForErrors(options.reference) +
                          " itself: the base language's source takes no marks"));
    return Outcome::kFailed;
  }
  std::string updated;
  std::vector<workflow::Warning> warnings;
  if (const std::optional<workflow::Error> error =
          workflow::Update(base.bytes, file.bytes, options.update, updated, &warnings)) {
    PrintError(WorkflowErrorReport(*error, kCommandLine.name, options.reference, path));
    return Outcome::kFailed;
  }
  for (const workflow::Warning& warning : warnings) {
    PrintError(WorkflowWarningReport(warning, path));
  }
  if (const std::optional<std::string> output = OutputNameOf(updated);
      output && output == base_output) {
    PrintError(OfFile(path, Severity::kError,
                      "its output name '" + Shown(*output) + "' is that of the base " +
                          NameForErrors(options.reference) +
                          ": compiling it would replace the base language's file (give it a "
                          "LANGID: of its own, or make a new translation with 'mivota init "
                          "--langid')"));
    return Outcome::kFailed;
  }
  if (updated == file.bytes) return Outcome::kInStep;
  if (options.dry_run) {
    if (auto failure = WriteOutput("-", workflow::UnifiedDiff(file.bytes, updated, path, path),
                                   FileReplacement::Naming::kUserNamed)) {
      PrintError(*failure);
      return Outcome::kFailed;
    }
    return Outcome::kWouldChange;
  }
  if (auto failure = WriteOutput(path, updated, FileReplacement::Naming::kUserNamed)) {
    PrintError(*failure);
    return Outcome::kFailed;
  }
  return Outcome::kInStep;
}

}  // namespace

int RunUpdate(std::span<const std::string_view> args) {
  const ParsedCommandLine parsed = ParseCommandLine(kCommandLine, args);
  if (parsed.exit_status) return FinishWithoutRunning(parsed);
  std::string error;
  const std::optional<Options> options = TakeOptions(parsed, error);
  if (!options) return UsageError(kCommandLine, error);

  PosixPlatform platform;
  SourceFile base;
  if (auto failure = ReadBaseFile(platform, options->reference, kCommandLine.name, base)) {
    PrintError(*failure);
    return 1;
  }
  const std::optional<std::string> base_output = OutputNameOf(base.bytes);

  bool failed = false;
  bool would_change = false;
  for (const std::string& path : options->sources) {
    const Outcome outcome = UpdateOne(platform, *options, base, base_output, path);
    failed = failed || outcome == Outcome::kFailed;
    would_change = would_change || outcome == Outcome::kWouldChange;
  }
  return failed || would_change ? 1 : 0;
}

}  // namespace mivota::tool
