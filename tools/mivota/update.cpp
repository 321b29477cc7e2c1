// mivota update: translation sources brought in step with the source of the base language, in
// place (tools/workflow/workflow.h).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tools/mivota/commands.h"
#include "tools/mivota/memory_io.h"
#include "tools/mivota/options.h"
#include "tools/mivota/output.h"
#include "tools/mivota/report.h"
#include "tools/mivota/workflow_io.h"
#include "tools/workflow/unified_diff.h"
#include "tools/workflow/workflow.h"

namespace mivota::tool {
namespace {

enum OptionId { kReference, kEncoding, kFill, kMemory, kExact, kDryRun };

constexpr Option kOptions[] = {
    {kReference, 'r', "reference", "BASE",
     "the source of the base language (default: the one SOURCE declares)"},
    EncodingOption(kEncoding),
    {kFill, 0, "fill", {}, "a copy of the base lines under each untranslated mark without lines"},
    {kMemory, 'm', "memory", "FILE", kMemoryHelp},
    {kExact, 0, "exact", {}, kExactHelp},
    {kDryRun, 0, "dry-run", {}, "change nothing: print what would change as a unified diff"},
};

constexpr CommandLine kCommandLine = {
    "update",
    "[--reference=BASE] SOURCE...",
    "Bring each translation SOURCE in step with BASE, in place.",
    kOptions,
    "Strings new in BASE are added marked untranslated, strings BASE no longer has become\n"
    "obsolete, a translation whose base text changed is marked for review; the marks are in\n"
    "mivota-source(5). Every line with nothing to change stays as it was, and a second run\n"
    "changes nothing. Each SOURCE is replaced all or nothing (through a symbolic link, the file\n"
    "it leads to), in its own encoding and line ends; one that is BASE itself, or compiles to\n"
    "BASE's output name, is refused. Without --reference, BASE is the file that the '; base:\n"
    "FILE' line of SOURCE names. BASE is a file, '-' for standard input, a FIFO or a device;\n"
    "with --dry-run a SOURCE may be one as well.\n"
    "\n"
    "With --memory, a string that is untranslated after the update and whose base text a memory\n"
    "holds is filled with its translation: as translated, under a ';=' mark; one under review\n"
    "there, or one whose base text a memory holds only nearly, under a ';!' review mark with the\n"
    "text it was made from. SOURCE's own translations (obsolete ones too) come first, then the\n"
    "memories in their order, as msgmerge takes the translation and then its compendia; a\n"
    "translation whose placeholders or control bytes differ from the base text's never comes in.\n"
    "\n"
    "Exit status: 0 when every SOURCE is in step (with --dry-run: nothing would change), 1 when\n"
    "a SOURCE or BASE cannot be read, is refused or cannot be written (with --dry-run also when\n"
    "something would change), 2 for bad usage.\n",
};

// The command line once checked: TakeOptions hands it out only with at least one source and with
// '-' at most once among reference, memories and sources. Bases keeps a reference to it, so it has
// to outlive them.
struct Options {
  std::optional<std::string> reference;
  std::optional<Encoding> encoding;
  workflow::UpdateOptions update;
  std::vector<std::string> memories;
  memory::FillOptions fill;
  bool dry_run = false;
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
        // A text comes back only for a value that is refused; it becomes the usage error.
        if (auto text = TakeEncoding(option.value, options.encoding)) {
          error = *text;
          return std::nullopt;
        }
        break;
      case kFill:
        options.update.fill = true;
        break;
      case kMemory:
        options.memories.push_back(option.value);
        break;
      case kExact:
        options.fill.near = false;
        break;
      case kDryRun:
        options.dry_run = true;
        break;
    }
  }
  options.sources = parsed.operands;
  // The first check that holds gives the message. '--reference=- -' counts two and is refused even
  // with --dry-run; a single '-' as SOURCE is refused only without it, there being no file to
  // replace.
  if (options.sources.empty()) {
    error = "no SOURCE given";
  } else if (std::count(options.sources.begin(), options.sources.end(), "-") +
                 std::count(options.memories.begin(), options.memories.end(), "-") +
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

// The base of the sources: the one of --reference, or each source's own, read once for the
// sources that follow the same one.
class Bases {
 public:
  explicit Bases(const Options& options) : options_(options) {}

  // The base `path`, read and refused as ReadBaseFile does; on failure the report is printed.
  const SourceFile* Get(Platform& platform, const BaseChoice& choice) {
    // One base is kept at a time: sources that follow A, A, B read A once, while A, B, A reads it
    // again. A new base takes the place of the old one in base_, so a pointer from an earlier Get
    // must not be used after a call for another path.
    if (!base_ || base_->path != choice.path) {
      base_.emplace();
      failure_ = ReadBaseFile(platform, choice.path, options_.encoding, kCommandLine.name, *base_,
                              choice.fallback);
      // Printed here only after a success: when the marks of a base are at fault, ReadBaseFile has
      // already put the warning in front of its report.
      if (!failure_) PrintError(base_->warning);
      output_ = OutputNameOf(base_->bytes);
    }
    // Printed at each call, so that every source that follows a refused base shows why it failed.
    if (failure_) {
      PrintError(*failure_);
      return nullptr;
    }
    return &*base_;
  }
  const std::optional<std::string>& output() const { return output_; }

 private:
  const Options& options_;
  std::optional<SourceFile> base_;
  std::optional<std::string> failure_;
  std::optional<std::string> output_;  // the output name of the base
};

// Updates one source (a dry run only looks); a failure is reported.
Outcome UpdateOne(Platform& platform, const Options& options, Bases& bases,
                  const memory::TranslationMemory& memories, const std::string& path) {
  // A source replaced in place is locked from before it is read until after its rename: two
  // updates of one source take turns, and none writes over the other's work.
  RewriteLock lock(platform);
  // A dry run replaces nothing and takes no lock. Being declared first, `lock` goes out of scope
  // after `written` below, whichever return is taken.
  if (!options.dry_run) {
    if (auto failure = lock.Lock(path)) {
      PrintError(*failure);
      return Outcome::kFailed;
    }
  }
  SourceFile file;
  if (auto failure = ReadSourceFile(platform, path, options.encoding, file)) {
    PrintError(*failure);
    return Outcome::kFailed;
  }
  // Between the lock and the read the path may have come to lead to another file; the identity of
  // what was read is what can show it.
  if (auto failure = lock.CheckRead(file.identity, path)) {
    PrintError(*failure);
    return Outcome::kFailed;
  }
  PrintError(file.warning);
  // TakeOptions has refused '-' already, so this catches a FIFO or a device, which shows only once
  // the path is opened.
  if (!options.dry_run && !file.identity) {
    PrintError(OfFile(path, Severity::kError,
                      "is no regular file: update replaces a source in place (--dry-run shows "
                      "what would change)"));
    return Outcome::kFailed;
  }
  const std::optional<BaseChoice> choice = BaseOf(options.reference, file);
  if (!choice) {
    PrintError(OfFile(path, Severity::kError,
                      "names no base: give it with --reference BASE, or on line 1 or 2 of the "
                      "source as '; base: FILE'"));
    return Outcome::kFailed;
  }
  // Get has printed the report of a base it could not give, so only the outcome is left to return.
  const SourceFile* base = bases.Get(platform, *choice);
  if (base == nullptr) return Outcome::kFailed;
  const std::string& base_path = choice->path;
  // Compared by device and inode, so that another spelling of the path or a link to the base is
  // recognised too. A stream has no identity and matches nothing.
  if (SameFile(file.identity, base->identity)) {
    PrintError(OfFile(path, Severity::kError,
                      "is the base " + NameForErrors(base_path) +
                          " itself: the base language's source takes no marks"));
    return Outcome::kFailed;
  }
  workflow::UpdatedSource updated;
  std::vector<workflow::Warning> warnings;
  if (const std::optional<workflow::Error> error =
          updated.Make(base->bytes, file.bytes, options.update, &warnings)) {
    PrintError(WorkflowErrorReport(*error, kCommandLine.name, base_path, path));
    return Outcome::kFailed;
  }
  for (const workflow::Warning& warning : warnings) {
    PrintError(WorkflowWarningReport(warning, path));
  }
  // Filled from translation memories, the source is made whole first; else as it is written.
  std::optional<std::string> filled;
  if (!options.memories.empty()) {
    // The source's own translations come first, as they stood before the update.
    workflow::MarkedSource own;
    memory::TranslationMemory own_memory;
    // ReadMarkedSource returns a fault or nothing: the source's translations are added only when
    // it was read without one.
    if (!workflow::ReadMarkedSource(file.bytes, own)) own_memory.AddSource(own, nullptr);
    const memory::TranslationMemory* const in_order[] = {&own_memory, &memories};
    std::string whole;
    // Fill works on the source as the update leaves it, so that strings the update has just added
    // can be filled as well; hence the whole text is collected before anything is written.
    updated.Write([&](std::string_view piece) { whole += piece; });
    filled.emplace();
    if (const std::optional<workflow::Error> error =
            memory::Fill(base->bytes, whole, in_order, options.fill, *filled)) {
      PrintError(WorkflowErrorReport(*error, kCommandLine.name, base_path, path));
      return Outcome::kFailed;
    }
  }
  // A filled source is only text and is read again for its name; without filling, the header that
  // the update holds saves that reading. Either way there may be no name.
  const std::optional<std::string> output =
      filled             ? OutputNameOf(*filled)
      : updated.header() ? std::optional<std::string>(OutputName(*updated.header()))
                         : std::nullopt;
  // The first test matters when neither side has a name: two empty optionals compare equal, and
  // the source would be refused for a clash that is none. As this stands before the test for
  // changes, a clashing source is refused even when it is in step.
  if (output && output == bases.output()) {
    PrintError(OfFile(path, Severity::kError,
                      "its output name " + QuotedText(*output) + " is that of the base " +
                          NameForErrors(base_path) +
                          ": compiling it would replace the base language's file (give it a "
                          "LANGID: of its own, or make a new translation with 'mivota init "
                          "--langid')"));
    return Outcome::kFailed;
  }
  // Serves both ways out, the string for the diff and the writer for the file. It may run only
  // once `filled` is settled, as it captures by reference.
  const auto write_to = [&](const workflow::Sink& sink) {
    if (filled) {
      sink(*filled);
    } else {
      updated.Write(sink);
    }
  };
  // changed() knows of the update alone, not of what a memory added, so a filled text is compared
  // byte for byte with what was read. Nothing is written for a source in step.
  if (filled ? *filled == file.bytes : !updated.changed()) return Outcome::kInStep;
  // Written again as it was stored: its encoding, its line ends, its byte order mark.
  if (options.dry_run) {
    std::string written;
    write_to([&](std::string_view piece) { written += piece; });
    // Both sides are put in the file's own form, so that encoding and line ends do not show up as
    // changes.
    if (auto failure = WriteOutput(platform, "-",
                                   workflow::UnifiedDiff(InForm(file.bytes, file.form),
                                                         InForm(written, file.form), path, path),
                                   OutputNaming::kUserNamed)) {
      PrintError(*failure);
      return Outcome::kFailed;
    }
    return Outcome::kWouldChange;
  }
  // Written as it is made, a block at a time.
  OutputFile written(platform);
  // One `failure` follows the whole write. After a failed block the lambda drops those that come
  // later, though write_to still runs to its end, and Commit is skipped, so that half a text does
  // not replace the source.
  std::optional<std::string> failure = written.Begin(path, OutputNaming::kUserNamed);
  FormedSourceWriter writer(file.form, [&](std::string_view block) {
    if (!failure) failure = written.Write(block);
  });
  if (!failure) {
    write_to([&](std::string_view piece) { writer.Write(piece); });
    // Has to come before Commit, as the last block may reach `written` only now; a failure there
    // still stops the commit.
    writer.Finish();
  }
  if (!failure) failure = written.Commit();
  if (failure) {
    PrintError(*failure);
    return Outcome::kFailed;
  }
  // A source just rewritten counts as in step; kWouldChange comes from dry runs alone.
  return Outcome::kInStep;
}

}  // namespace

int RunUpdate(Context& context, std::span<const std::string_view> args) {
  const ParsedCommandLine parsed = ParseCommandLine(kCommandLine, args);
  if (parsed.exit_status) return FinishWithoutRunning(parsed);
  std::string error;
  const std::optional<Options> options = TakeOptions(parsed, error);
  if (!options) return UsageError(kCommandLine, error);

  Platform& platform = context.platform;
  memory::TranslationMemory memories;
  if (!ReadMemories(platform, options->memories, options->encoding, kCommandLine.name, memories)) {
    return 1;
  }
  // Shared by all sources, so the base that the check below reads serves the whole loop. For '-'
  // this is needed: standard input cannot be read a second time.
  Bases bases(*options);
  // A base named on the command line is refused before any source is read.
  if (options->reference && bases.Get(platform, {*options->reference}) == nullptr) return 1;

  // A failed source does not stop those after it: with the second of three refused, the third is
  // still updated and the status is 1.
  bool failed = false;
  bool would_change = false;
  for (const std::string& path : options->sources) {
    const Outcome outcome = UpdateOne(platform, *options, bases, memories, path);
    failed = failed || outcome == Outcome::kFailed;
    would_change = would_change || outcome == Outcome::kWouldChange;
  }
  return failed || would_change ? 1 : 0;
}

}  // namespace mivota::tool
