// mivota pseudo: a pseudo-language made from the source of the base language, for testing a
// program's screens before any translator starts (tools/pseudo/pseudo.h).
#include <optional>
#include <string>

#include "langdata/layout.h"
#include "tools/mivota/commands.h"
#include "tools/mivota/options.h"
#include "tools/mivota/output.h"
#include "tools/mivota/report.h"
#include "tools/mivota/workflow_io.h"
#include "tools/pseudo/pseudo.h"

namespace mivota::tool {
namespace {

// The ids tie the rows of kOptions to the switch in RunPseudo. kOutput has no case there, as its
// value is read from parsed.output.
enum OptionId { kLangId, kEncoding, kOutput };

constexpr Option kOptions[] = {
    {kLangId, 'l', "langid", "ID",
     "the language of the pseudo-language (1 to 3 bytes; default QPS)"},
    EncodingOption(kEncoding),
    {kOutput, 'o', "output", "FILE", "write the pseudo-language to FILE ('-': standard output)",
     OptionKind::kOutput},
};

constexpr CommandLine kCommandLine = {
    "pseudo",
    "BASE",
    "Make a pseudo-language of BASE: its texts accented, bracketed and a third longer.",
    kOptions,
    "Each letter of a text becomes an accented letter of its shape where code page 437 has one;\n"
    "the text is bracketed with guillemets (corner brackets where BASE's brackets are\n"
    "guillemets), inside the spaces, line breaks and end punctuation at its ends, and padded\n"
    "with a third of its length in middle dots before the closing bracket. Placeholders,\n"
    "escapes, key lines, comments and the keywords stay as they are, and every line where it\n"
    "was; LANGID: takes ID, so that the pseudo-language compiles to a language file of its own.\n"
    "A string whose stored text or source line would pass 255 bytes is padded less, never cut,\n"
    "and the texts grow no further once they would pass 90% of the 65,535 bytes that the\n"
    "offsets of the language file can reach. The source is written in BASE's encoding and line\n"
    "ends; without --output it goes to standard output. BASE is a file, '-' for standard input,\n"
    "a FIFO or a device. An ID of more than 3 bytes, an output name that mivotac would refuse\n"
    "and BASE's own language are refused, and nothing is written. The rules are in\n"
    "mivota-pseudo(1).\n"
    "\n"
    "Exit status: 0 when the source was written, 1 when it is refused or BASE cannot be read or\n"
    "the source not written, 2 for bad usage.\n",
};

}  // namespace

// The steps run in a fixed order: parse, read BASE, make the whole source in memory, write it.
// WriteOutput is called only after MakePseudoSource has succeeded, so a refused BASE or ID returns
// 1 before any output is begun.
int RunPseudo(Context& context, std::span<const std::string_view> args) {
  const ParsedCommandLine parsed = ParseCommandLine(kCommandLine, args);
  if (parsed.exit_status) return FinishWithoutRunning(parsed);
  pseudo::Options options;
  const std::optional<std::string>& output = parsed.output;
  std::optional<Encoding> encoding;
  for (const ParsedCommandLine::Value& option : parsed.options) {
    switch (option.id) {
      // The ID is taken here without a test. One that MakePseudoSource refuses comes back as an
      // error whose input is kOptions.
      case kLangId:
        options.langid = option.value;
        break;
      case kEncoding:
        // A text from TakeEncoding means that the value was not accepted, which is bad usage.
        // Without the option, encoding stays empty and ReadBaseFile gets no choice from the
        // command line.
        if (auto text = TakeEncoding(option.value, encoding)) {
          return UsageError(kCommandLine, *text);
        }
        break;
    }
  }
  if (parsed.operands.empty()) return UsageError(kCommandLine, "no BASE given");
  if (parsed.operands.size() > 1) {
    return UsageError(kCommandLine,
                      "unexpected operand '" + NameForErrors(parsed.operands[1]) + "'");
  }
  const std::string& base_path = parsed.operands.front();
  const std::string target = output.value_or("-");

  SourceFile base;
  if (auto failure = ReadBaseFile(context.platform, base_path, encoding, kCommandLine.name, base)) {
    PrintError(*failure);
    return 1;
  }
  PrintError(base.warning);
  std::string made;
  pseudo::Summary summary;
  if (const std::optional<pseudo::Error> error =
          pseudo::MakePseudoSource(base.bytes, options, made, &summary)) {
    // WorkflowErrorReport takes a workflow::Error, so the error is carried over field by field. An
    // input of kOptions puts the blame on the options; any other counts as BASE.
    const workflow::Error as_reported{error->input == pseudo::Error::Input::kOptions
                                          ? workflow::Error::Input::kOptions
                                          : workflow::Error::Input::kBase,
                                      error->line, 0, error->code, error->text};
    PrintError(WorkflowErrorReport(as_reported, kCommandLine.name, base_path, {}));
    return 1;
  }
  // This is a warning only: the source made is still written, and the status stays 0 if that
  // succeeds. For scale, 90% of 65,535 is 58,981.5 bytes.
  if (summary.stopped_at) {
    PrintError(OfFile(
        base_path, Severity::kWarning,
        "the texts grow no further from string " + std::to_string(*summary.stopped_at) +
            " on: they have " + std::to_string(summary.text_bytes) +
            " bytes, and more would pass " + std::to_string(kNearOffsetLimit) + ", 90% of the " +
            std::to_string(kMaxOffset) + " bytes that the offsets of the language file can reach"));
  }
  // The span views base_path without a copy, and base_path refers into parsed.operands, so parsed
  // must live until WriteOutput returns.
  const std::span<const std::string> inputs{&base_path, 1};
  // InForm puts the text into the form that BASE was read in, and the Text kind is chosen from
  // that same form; the two must stay in step.
  if (auto failure =
          WriteOutput(context.platform, target, InForm(made, base.form), OutputNaming::kUserNamed,
                      base.form.encoding == Encoding::kUtf8 ? Text::kUtf8 : Text::kCp437, inputs)) {
    PrintError(*failure);
    return 1;
  }
  return 0;
}

}  // namespace mivota::tool
