// mivota po: the exchange with translation tools. `po export` writes the PO file (or template) of
// a translation against its base language, `po import` the translation that a PO file describes,
// with the marks and memory of the translation workflow (tools/exchange/po_exchange.h).
#include <optional>
#include <string>
#include <vector>

#include "langdata/language_file.h"
#include "textutil/path.h"
#include "tools/check/source_check.h"
#include "tools/exchange/po_exchange.h"
#include "tools/mivota/commands.h"
#include "tools/mivota/input.h"
#include "tools/mivota/options.h"
#include "tools/mivota/output.h"
#include "tools/mivota/report.h"
#include "tools/mivota/source_text.h"
#include "tools/mivota/workflow_io.h"
#include "tools/workflow/workflow.h"

namespace mivota::tool {
namespace {

enum OptionId { kReference, kOutput, kLangId, kEncoding };

constexpr Option kExportOptions[] = {
    {kReference, 'r', "reference", "BASE",
     "the source of the base language (default: the one SOURCE declares)"},
    {kOutput, 'o', "output", "FILE",
     "write to FILE, replaced all or nothing ('-': standard output)", OptionKind::kOutput},
    EncodingOption(kEncoding),
};

constexpr CommandLine kExport = {
    "po export",
    "[--reference BASE] [SOURCE]",
    "Write the PO file of the translation SOURCE, or without it the template (POT) of BASE.",
    kExportOptions,
    "BASE and SOURCE are language sources: files, or one of them '-' for standard input. The PO\n"
    "file has one entry for each text, key line and keyword of BASE, msgctxt its tag (\"12:\",\n"
    "\"12+\", \"12+2\", \"YESDEF:\"), msgid the base text and msgstr the translation, in UTF-8 "
    "and\n"
    "in the escaped form of mivota dump. An empty msgstr is untranslated, fuzzy is under review;\n"
    "the strings that BASE lacks are obsolete entries. Without --reference, BASE is the file that\n"
    "the '; base: FILE' line of SOURCE names. Without --output it goes to standard output.\n"
    "\n"
    "Exit status: 0 when written, 1 when a source is refused or a file cannot be read or written,\n"
    "2 for bad usage.\n",
};

constexpr Option kImportOptions[] = {
    {kReference, 'r', "reference", "BASE",
     "bring the translation in step with BASE, as mivota update does"},
    {kLangId, 0, "langid", "ID",
     "the language, in place of the header's X-Mivota-LangId and Language"},
    {kOutput, 'o', "output", "SOURCE",
     "write to SOURCE, replaced all or nothing ('-': standard output)", OptionKind::kOutput},
    EncodingOption(kEncoding),
};

constexpr CommandLine kImport = {
    "po import",
    "FILE",
    "Write the translation source that the PO file FILE describes, with its marks and memory.",
    kImportOptions,
    "FILE is a PO file in UTF-8, as po export writes it and the translation tools keep it ('-':\n"
    "standard input). The source is written in the encoding and line ends of the SOURCE it\n"
    "replaces, or else of BASE (code page 437 with CR LF without either). A fault is reported as\n"
    "FILE:LINE:COL: error: entry \"TAG\": TEXT, and then nothing is written. Without the\n"
    "header's X-Mivota-LangId (msginit writes none) the language is the ISO 639-2/T code of its\n"
    "Language (fr is fra). An output name that mivotac would refuse, or with --reference BASE's\n"
    "own, is refused. Without --output the source goes to standard output.\n"
    "\n"
    "Exit status: 0 when written, 1 when the PO file or BASE is refused or a file cannot be read\n"
    "or written, 2 for bad usage.\n",
};

constexpr Subcommand kSubcommands[] = {
    {"export", "write the PO file or template of a translation", RunPoExport},
    {"import", "write the translation source that a PO file describes", RunPoImport},
};

constexpr CommandGroup kGroup = {
    "po",
    "Exchange language sources with translation tools through gettext PO files.",
    kSubcommands,
    "The round trip: po export --reference BASE SOURCE -o FILE.po, translate FILE.po in a PO\n"
    "editor, then po import FILE.po --reference BASE -o SOURCE.\n",
};

// The PO file `path` read as it comes, a block at a time, into `file`: the text is not held. On
// failure to open or read it the report is printed and nothing returned; a fault of the PO text
// is returned as its finding, and the reading stops there.
std::optional<std::optional<exchange::Finding>> ReadPoInput(Platform& platform,
                                                            const std::string& path,
                                                            po::PoFile& file) {
  Input input = Input::Open(platform, path);
  if (!input.is_open()) {
    PrintError(SystemFailure(path, "cannot open", input.open_error()));
    return std::nullopt;
  }
  po::PoReader reader([&file](po::PoEntry&& entry) { po::AddEntry(file, std::move(entry)); },
                      kLongestHeldLine);
  bool read = true;
  std::size_t size = 0;
  if (!input.ReadBlocks([&](std::string_view block) {
        size += block.size();
        return size <= kMostHeld && (read = reader.Feed(block));
      })) {
    PrintError(SystemFailure(path, "cannot read", input.read_error()));
    return std::nullopt;
  }
  if (size > kMostHeld) {
    PrintError(InputTooLarge(path));
    return std::nullopt;
  }
  if (read && reader.Finish()) return std::optional<exchange::Finding>();
  file = po::PoFile{};
  return exchange::FindingOf(*reader.error());
}

// Reads the source `path` as a stream into `exporter`, as the base or the translation, in the
// encoding `option` or its declaration gives, else `fallback`; with `declarations`, also what
// it declares and (`form_encoding`) the encoding it was read in. On failure returns the report
// for standard error, as ReadSourceText gives it; what a source read as code page 437 shows of
// UTF-8 is printed.
std::optional<std::string> ReadStreamed(Platform& platform, const std::string& path,
                                        std::optional<Encoding> option, Encoding fallback,
                                        exchange::StreamedExport& exporter, bool base,
                                        std::optional<Declarations>* declarations,
                                        Encoding* form_encoding) {
  Input input = Input::Open(platform, path);
  if (!input.is_open()) return SystemFailure(path, input.open_failure());
  SourceReading reading(input.bytes(), path, option, fallback);
  if (const std::optional<Finding> fault = reading.Begin()) {
    return reading.read_failed() ? SystemFailure(path, "cannot read", input.read_error())
                                 : ReportLine(*fault);
  }
  const exchange::StreamedExport::End end =
      base ? exporter.ReadBase(reading) : exporter.ReadSource(reading);
  using Kind = exchange::StreamedExport::End::Kind;
  if (end.kind == Kind::kReadError) {
    if (auto failure = ConversionFailure(reading)) return failure;
    return SystemFailure(path, "cannot read", input.read_error());
  }
  if (end.kind == Kind::kScratch) {
    return SystemFailure(path, "cannot keep its lines in a temporary file", end.system_error);
  }
  const std::string warning = Utf8Warning(platform, path, reading);
  if (end.kind == Kind::kLoneLf) {
    return AtPlace(path, end.line, end.column, Severity::kError,
                   LoneLfText({end.line, end.column, end.count, end.to_end})) +
           warning;
  }
  PrintError(warning);
  if (declarations != nullptr) *declarations = reading.declarations();
  if (form_encoding != nullptr) *form_encoding = reading.form().encoding;
  return std::nullopt;
}

// The report of a translation source made that may not be written, as init refuses it: an
// output name that the writer refuses or (with `base`) that is the base's own. A source without a
// PROGNAME: line names no program, and gets one where it is compiled. The language of --langid
// is blamed where it takes part in the fault; all else comes from the PO file's header.
std::optional<std::string> OutputNameFailure(const LanguageHeader& header, bool names_program,
                                             const std::string* base, bool langid_given,
                                             const std::string& po_path) {
  workflow::MarkedSource made, base_source;
  made.header = header;
  const bool has_base = base && !workflow::ReadMarkedSource(*base, base_source);
  std::optional<workflow::Error> error =
      workflow::CheckOutputName(made, has_base ? &base_source : nullptr);
  if (!error) return std::nullopt;
  if (!names_program && FindOutputNameFault(header) == OutputNameFault::kEmptyProgName) {
    return std::nullopt;
  }
  const bool by_progname =
      error->code == "output-name" && FindOutputNameFault(header.ProgName.view(), {}).has_value();
  if (langid_given && !by_progname) {
    error->text = "--langid: " + error->text;
    return WorkflowErrorReport(*error, kImport.name, {}, {});
  }
  return OfFile(po_path, Severity::kError, "the header: " + Shown(error->text));
}

// Prints the findings, each under the name of its input; returns whether one is an error.
bool PrintFindings(const std::vector<exchange::Finding>& findings, const std::string& base,
                   const std::string& source, const std::string& po) {
  std::string report;
  for (const exchange::Finding& finding : findings) {
    report += ReportLine(exchange::DiagnosticOf(finding, {base, source, po, po}));
  }
  PrintError(report);
  return exchange::HasError(findings);
}

}  // namespace

int RunPo(Context& context, std::span<const std::string_view> args) {
  return RunCommandGroup(context, kGroup, args);
}

int RunPoExport(Context& context, std::span<const std::string_view> args) {
  const ParsedCommandLine parsed = ParseCommandLine(kExport, args);
  if (parsed.exit_status) return FinishWithoutRunning(parsed);
  std::optional<std::string> base_path;
  const std::optional<std::string>& output = parsed.output;
  std::optional<Encoding> encoding;
  for (const ParsedCommandLine::Value& option : parsed.options) {
    if (option.id == kEncoding) {
      if (auto text = TakeEncoding(option.value, encoding)) return UsageError(kExport, *text);
      continue;
    }
    if (base_path) return UsageError(kExport, "an option given twice");
    base_path = option.value;
  }
  if (parsed.operands.size() > 1) return UsageError(kExport, "more than one SOURCE");
  if (!base_path && parsed.operands.empty()) {
    return UsageError(kExport, "give the base language with --reference BASE");
  }
  const std::optional<std::string> source_path =
      parsed.operands.empty() ? std::nullopt : std::optional(parsed.operands.front());
  if (base_path == "-" && source_path == "-") {
    return UsageError(kExport, "standard input ('-') can be read once only");
  }

  // Each source is read as a stream, a line at a time, into the scratch file of the export:
  // memory stays flat however long they are.
  Platform& platform = context.platform;
  exchange::StreamedExport exporter(platform);
  Encoding base_fallback = Encoding::kCp437;
  if (source_path) {
    std::optional<Declarations> declarations;
    Encoding source_encoding = Encoding::kCp437;
    if (auto failure = ReadStreamed(platform, *source_path, encoding, Encoding::kCp437, exporter,
                                    false, &declarations, &source_encoding)) {
      PrintError(*failure);
      return 1;
    }
    if (!base_path) {
      base_path = DeclaredBase(*source_path, *declarations);
      base_fallback = source_encoding;
    }
    if (!base_path) {
      PrintError(OfFile(*source_path, Severity::kError,
                        "names no base: give it with --reference BASE, or on line 1 or 2 of the "
                        "source as '; base: FILE'"));
      return 1;
    }
  }
  if (auto failure = ReadStreamed(platform, *base_path, encoding, base_fallback, exporter, true,
                                  nullptr, nullptr)) {
    PrintError(*failure);
    return 1;
  }
  std::vector<exchange::Finding> findings;
  int scratch_error = 0;
  const bool exported = exporter.Prepare({*base_path, ""}, findings, &scratch_error);
  if (PrintFindings(findings, *base_path, source_path.value_or(""), "")) return 1;
  if (!exported) {
    PrintError(
        SystemFailure(*base_path, "cannot keep the entries in a temporary file", scratch_error));
    return 1;
  }
  if (const std::optional<std::string>& fault = exporter.unwritable()) {
    PrintError(OfFile(output.value_or("-"), Severity::kError, "cannot be written: " + *fault));
    return 1;
  }
  std::vector<std::string> inputs = {*base_path};
  if (source_path) inputs.push_back(*source_path);
  OutputFile out(platform);
  std::optional<std::string> failure =
      out.Begin(output.value_or("-"), OutputNaming::kUserNamed, Text::kUtf8, inputs);
  if (!failure) {
    scratch_error = exporter.WriteTo([&](std::string_view piece) {
      failure = out.Write(piece);
      return !failure.has_value();
    });
    if (scratch_error != 0) {
      failure =
          SystemFailure(*base_path, "cannot keep the entries in a temporary file", scratch_error);
    }
  }
  if (!failure) failure = out.Commit();
  if (failure) {
    PrintError(*failure);
    return 1;
  }
  return 0;
}

int RunPoImport(Context& context, std::span<const std::string_view> args) {
  const ParsedCommandLine parsed = ParseCommandLine(kImport, args);
  if (parsed.exit_status) return FinishWithoutRunning(parsed);
  std::optional<std::string> base_path, langid;
  const std::optional<std::string>& output = parsed.output;
  std::optional<Encoding> encoding;
  for (const ParsedCommandLine::Value& option : parsed.options) {
    if (option.id == kEncoding) {
      if (auto text = TakeEncoding(option.value, encoding)) return UsageError(kImport, *text);
      continue;
    }
    std::optional<std::string>& value = option.id == kReference ? base_path : langid;
    if (value) return UsageError(kImport, "an option given twice");
    value = option.value;
  }
  if (parsed.operands.empty()) return UsageError(kImport, "no FILE given");
  if (parsed.operands.size() > 1) return UsageError(kImport, "more than one FILE");
  const std::string& po_path = parsed.operands.front();
  if (po_path == "-" && base_path == "-") {
    return UsageError(kImport, "standard input ('-') can be read once only");
  }

  Platform& platform = context.platform;
  // A source imported onto one that exists is locked from before the inputs are read until after
  // its rename, so that it takes turns with an update or import of the same source.
  RewriteLock lock(platform);
  if (output && *output != "-") {
    if (auto failure = lock.Lock(*output)) {
      PrintError(*failure);
      return 1;
    }
  }
  // The PO file is read as it comes; a fault of its text is reported after what is wrong with
  // the other inputs.
  po::PoFile entries;
  const std::optional<std::optional<exchange::Finding>> po_fault =
      ReadPoInput(platform, po_path, entries);
  if (!po_fault) return 1;
  exchange::ImportOptions options;
  // The source is written as the one it replaces is stored, or else as the base is.
  SourceForm form;
  bool keep_coding = false;
  std::optional<std::string> declared_base;
  bool replacing = false;
  const std::string target = output.value_or("-");
  SourceText replaced;
  if (target != "-" && !Input::NamesStream(platform, target)) {
    if (!ReadSourceText(platform, target, encoding, false, replaced)) {
      replacing = true;
      form = replaced.form;
      keep_coding = replaced.declarations.coding.has_value();
      if (replaced.declarations.base) declared_base = replaced.declarations.base->value;
    }
  }
  SourceText base;
  if (base_path) {
    if (auto failure = ReadSourceText(platform, *base_path, encoding, true, base)) {
      PrintError(*failure);
      return 1;
    }
    PrintError(base.warning);
    if (output && *output != "-" && base.identity && platform.IsSameFile(*output, *base.identity)) {
      PrintError(OfFile(*output, Severity::kError,
                        "is the base language: the translation would replace it"));
      return 1;
    }
    options.base = base.bytes;
    if (!replacing) {
      form = base.form;
      keep_coding = base.declarations.coding.has_value();
      declared_base = BasePathFrom(platform, target, *base_path);
    }
  }
  options.langid = langid;
  // Of a PO file that says what the export of the source it replaces says, that very source,
  // which needs the source made whole; else it is written as it is made.
  const bool onto = replacing && base_path && !langid;
  if (onto) options.onto = replaced.bytes;
  std::vector<exchange::Finding> findings;
  if (*po_fault) findings.push_back(**po_fault);
  std::string source;
  exchange::ImportedSource made;
  const bool imported =
      !*po_fault && (onto ? exchange::ImportPo(std::move(entries), options, source, findings)
                          : made.Make(std::move(entries), options, findings));
  for (const exchange::Finding& finding : findings) {
    if (finding.input == exchange::Finding::Input::kOptions) {
      return UsageError(kImport, finding.text);
    }
  }
  if (PrintFindings(findings, base_path.value_or(""), "", po_path) || !imported) return 1;
  std::optional<std::string> failure;
  if (onto) {
    workflow::MarkedSource read;
    if (!workflow::ReadMarkedSource(source, read)) {
      failure = OutputNameFailure(read.header, !read.KeywordPart(Keyword::kProgName).lines.empty(),
                                  &base.bytes, langid.has_value(), po_path);
    }
  } else {
    failure = OutputNameFailure(made.header(), made.names_program(),
                                base_path ? &base.bytes : nullptr, langid.has_value(), po_path);
  }
  if (failure) {
    PrintError(*failure);
    return 1;
  }
  // In its form, a block at a time.
  OutputFile file(platform);
  failure =
      file.Begin(target, OutputNaming::kUserNamed,
                 form.encoding == Encoding::kUtf8 ? Text::kUtf8 : Text::kCp437, {&po_path, 1});
  FormedSourceWriter writer(form, keep_coding, declared_base, [&](std::string_view block) {
    if (!failure) failure = file.Write(block);
  });
  if (!failure) {
    if (onto) {
      writer.Write(source);
    } else {
      made.Write([&writer](std::string_view piece) { writer.Write(piece); });
    }
    writer.Finish();
  }
  if (!failure) failure = file.Commit();
  if (failure) {
    PrintError(*failure);
    return 1;
  }
  return 0;
}

}  // namespace mivota::tool
