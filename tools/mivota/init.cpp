// mivota init: a new translation source made from the source of the base language, every string
// of it marked untranslated (tools/workflow/workflow.h).

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "textutil/path.h"
#include "tools/mivota/commands.h"
#include "tools/mivota/memory_io.h"
#include "tools/mivota/options.h"
#include "tools/mivota/output.h"
#include "tools/mivota/report.h"
#include "tools/mivota/workflow_io.h"
#include "tools/workflow/workflow.h"

namespace mivota::tool {
namespace {

// Each id ties a row of kOptions to its case in RunInit. kOutput needs no case there: its value
// comes through parsed.output.
enum OptionId { kReference, kEncoding, kLangId, kProgName, kFill, kMemory, kExact, kOutput };

constexpr Option kOptions[] = {
    {kReference, 'r', "reference", "BASE", "the source of the base language"},
    EncodingOption(kEncoding),
    {kLangId, 'l', "langid", "ID", "the language of the new source (1 to 3 bytes)"},
    {kProgName, 'p', "progname", "NAME", "its program name (at most 8 bytes; default: BASE's)"},
    {kFill, 0, "fill", {}, "a copy of each base line under its mark, compiled until translated"},
    {kMemory, 'm', "memory", "FILE", kMemoryHelp},
    {kExact, 0, "exact", {}, kExactHelp},
    {kOutput, 'o', "output", "NEW",
     "write the new source to NEW, which must not exist ('-': standard output)",
     OptionKind::kOutput},
};

constexpr CommandLine kCommandLine = {
    "init",
    "--reference=BASE --langid=ID",
    "Make a new translation source of BASE, every string of it marked untranslated.",
    kOptions,
    "The new source has BASE's header with LANGID: ID (and PROGNAME: NAME), BASE's comments and\n"
    "every string of BASE under a ';?' mark, in BASE's order; the marks are in mivota-source(5).\n"
    "It is written in BASE's encoding and line ends, and begins with a '; base: FILE' line that\n"
    "names BASE from its directory (from the current one for standard output), which check,\n"
    "status, update and po export follow without --reference; a UTF-8 source also with\n"
    "'; coding: utf-8'. Without --output it goes to standard output. BASE is a file, '-' for\n"
    "standard input, a FIFO or a device. An ID of more than 3 bytes, a NAME of more than 8, and\n"
    "an output name that mivotac would refuse or that is BASE's own are refused, and nothing is\n"
    "written.\n"
    "\n"
    "With --memory, a string whose base text a memory holds is filled with its translation: as\n"
    "translated, under a ';=' mark; one under review there, or one whose base text a memory\n"
    "holds only nearly, under a ';!' review mark with the text it was made from. The first\n"
    "memory that holds a text wins, as msgmerge takes its compendia; a translation whose\n"
    "placeholders or control bytes differ from the base text's is never filled.\n"
    "\n"
    "Exit status: 0 when the source was written, 1 when it is refused or BASE cannot be read or\n"
    "the source not written, 2 for bad usage.\n",
};

}  // namespace

// Checks run from cheap to costly, and the output is begun only when they have all passed: usage
// errors return before a file is read, then the base and the memories are read, the new source is
// made and filled in memory, and the target is looked at last. A failure in an earlier step
// therefore leaves NEW unwritten.
int RunInit(Context& context, std::span<const std::string_view> args) {
  const ParsedCommandLine parsed = ParseCommandLine(kCommandLine, args);
  if (parsed.exit_status) return FinishWithoutRunning(parsed);
  std::optional<std::string> reference, langid;
  const std::optional<std::string>& output = parsed.output;
  std::optional<Encoding> encoding;
  workflow::InitOptions options;
  std::vector<std::string> memory_paths;
  memory::FillOptions fill;
  // When an option that sets a single value is repeated, its last value stands, while --memory
  // adds up in the order given.
  for (const ParsedCommandLine::Value& option : parsed.options) {
    switch (option.id) {
      case kReference:
        reference = option.value;
        break;
      case kEncoding:
        if (auto text = TakeEncoding(option.value, encoding))
          return UsageError(kCommandLine, *text);
        break;
      case kLangId:
        langid = option.value;
        break;
      case kProgName:
        options.progname = option.value;
        break;
      case kFill:
        options.fill = true;
        break;
      case kMemory:
        memory_paths.push_back(option.value);
        break;
      case kExact:
        // Has an effect only together with --memory, since `fill` is handed to memory::Fill alone,
        // and that is called only when a memory holds something.
        fill.near = false;
        break;
    }
  }
  if (!parsed.operands.empty()) {
    return UsageError(kCommandLine,
                      "unexpected operand '" + NameForErrors(parsed.operands.front()) + "'");
  }
  if (!reference) return UsageError(kCommandLine, "no --reference BASE given");
  // The base and the memories share one standard input, which the first reader would use up. So
  // --reference=- with one --memory=- counts 1 + 1 = 2 and is refused, while either of them alone
  // counts 1 and passes.
  if (std::count(memory_paths.begin(), memory_paths.end(), "-") + (reference == "-" ? 1 : 0) > 1) {
    return UsageError(kCommandLine, "standard input ('-') can be read once only");
  }
  if (!langid) return UsageError(kCommandLine, "no --langid ID given");
  // The lengths of ID and NAME are not looked at here. An error that Make returns for these
  // options ends the run with status 1, not with the 2 of a usage error.
  options.langid = *langid;
  const std::string target = output.value_or("-");

  Platform& platform = context.platform;
  SourceFile base;
  // Besides the bytes, `base` brings what later steps depend on: the identity that the target is
  // compared with, and the form and declarations that the new source takes over.
  if (auto failure = ReadBaseFile(platform, *reference, encoding, kCommandLine.name, base)) {
    PrintError(*failure);
    return 1;
  }
  // A warning about the base does not stop the run or change its exit status.
  PrintError(base.warning);
  memory::TranslationMemory translation_memory;
  if (!ReadMemories(platform, memory_paths, encoding, kCommandLine.name, translation_memory)) {
    return 1;
  }
  // `made` has to outlive the writing below: unless a memory fills the source, its text is drawn
  // from here only once the output is open.
  workflow::NewTranslation made;
  if (const std::optional<workflow::Error> error = made.Make(base.bytes, options)) {
    PrintError(WorkflowErrorReport(*error, kCommandLine.name, *reference, {}));
    return 1;
  }
  // Filled from a translation memory, the source is made whole first; else as it is written.
  std::optional<std::string> filled;
  // Fill takes the whole new source as one string, so the pieces are joined first. Without a
  // memory this is skipped and `filled` stays empty, which later selects the direct way from
  // made.Write to the writer.
  if (!translation_memory.empty()) {
    std::string whole;
    made.Write([&](std::string_view piece) { whole += piece; });
    // ReadMemories has put every --memory file into the one translation_memory, so the list that
    // Fill takes has a single entry.
    const memory::TranslationMemory* const memories_in_order[] = {&translation_memory};
    filled.emplace();
    if (const std::optional<workflow::Error> error =
            memory::Fill(base.bytes, whole, memories_in_order, fill, *filled)) {
      PrintError(WorkflowErrorReport(*error, kCommandLine.name, *reference, {}));
      return 1;
    }
  }
  // A new source never takes the place of a file: not of the base, nor of a translation that
  // update would bring in step. A FIFO or a device is written as it is.
  const std::optional<FileStatus> status = target != "-" ? platform.StatusOf(target) : std::nullopt;
  // No status means standard output or a name where nothing was found, and both go on to Begin.
  // Whatever is found, other than a character device or a FIFO, ends the run here with a message
  // that fits it.
  if (status && status->kind != FileKind::kCharDevice && status->kind != FileKind::kFifo) {
    const FileIdentity found = status->identity;
    std::string text;
    if (status->kind == FileKind::kDirectory) {
      // Compared by identity and not by name, so that the base is recognised under another
      // spelling of its path too.
      text = "is a directory";
    } else if (SameFile(base.identity, found)) {
      text = "is the base " + NameForErrors(*reference) + " itself: init writes a new source only";
    } else {
      text =
          "exists already: init writes a new source only (a translation is brought in step "
          "with the base by 'mivota update')";
    }
    PrintError(OfFile(target, Severity::kError, text));
    return 1;
  }
  // In the base's form, declaring its encoding where the base did or it is UTF-8, and its base.
  // The look above names what stands there; the write itself takes the place of nothing, also
  // not of a file that comes to stand there meanwhile. The source is written as it is made.
  OutputFile file(platform);
  // One variable carries the first failure through Begin, each block and Commit. It is declared
  // before the writer because the writer's callback refers to it.
  std::optional<std::string> failure =
      file.Begin(target, OutputNaming::kNew,
                 base.form.encoding == Encoding::kUtf8 ? Text::kUtf8 : Text::kCp437);
  // The '; base:' path is worked out from where the target lies, not from how the user typed BASE,
  // so that it can be followed from the new file.
  FormedSourceWriter writer(base.form, base.declarations.coding.has_value(),
                            BasePathFrom(platform, target, *reference),
                            [&](std::string_view block) {
                              // The callback returns nothing, so it cannot stop the writer. After
                              // a failed write the remaining blocks are still produced but dropped
                              // here, and the first error is the one reported.
                              if (!failure) failure = file.Write(block);
                            });
  if (!failure) {
    if (filled) {
      writer.Write(*filled);
    } else {
      made.Write([&](std::string_view piece) { writer.Write(piece); });
    }
    // Has to come after the last Write and before Commit, so that any block the writer hands over
    // at the end still reaches the file.
    writer.Finish();
  }
  // Reached without a failure only when Begin and every block succeeded, so a source cut short is
  // never committed.
  if (!failure) failure = file.Commit();
  if (failure) {
    PrintError(*failure);
    return 1;
  }
  return 0;
}

}  // namespace mivota::tool
