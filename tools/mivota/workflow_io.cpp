/*
 * Reads translations and bases for the workflow commands, settles which base a translation follows
 * and words the reports. Both read functions go through ReadSourceText; a base is also parsed for
 * its marks, and only the fault of that parse is used. They return a finished report, or nothing
 * on success, and leave the printing to the caller. For BaseOf and OutputNameOf an empty result
 * means instead that there is no base or no name.
 */
#include "tools/mivota/workflow_io.h"

#include <memory>

#include "langdata/language_file.h"
#include "source/byte_source.h"
#include "source/line_scanner.h"
#include "source/reader.h"
#include "tools/check/source_check.h"
#include "tools/mivota/report.h"

namespace mivota::tool {

std::optional<std::string> ReadSourceFile(Platform& platform, const std::string& path,
                                          std::optional<Encoding> encoding, SourceFile& file) {
  return ReadSourceText(platform, path, encoding, true, file);
}

std::optional<std::string> ReadBaseFile(Platform& platform, const std::string& path,
                                        std::optional<Encoding> encoding, std::string_view command,
                                        SourceFile& file, Encoding fallback) {
  if (auto failure = ReadSourceText(platform, path, encoding, true, file, fallback)) {
    return failure;
  }
  workflow::MarkedSource source;
  if (const std::optional<workflow::SourceFault> fault =
          workflow::ReadMarkedSource(file.bytes, source)) {
    // The warning goes in front because a caller given a failure prints only that; after a success
    // it prints file.warning itself. The source's name is left empty, as the fault is in the base.
    return file.warning + WorkflowErrorReport({workflow::Error::Input::kBase, fault->line,
                                               fault->column, fault->code, fault->text},
                                              command, path, {});
  }
  return std::nullopt;
}

std::optional<BaseChoice> BaseOf(const std::optional<std::string>& reference,
                                 const std::string& path, const SourceReading& reading) {
  if (reference) return BaseChoice{*reference};
  if (std::optional<std::string> declared = DeclaredBase(path, reading.declarations())) {
    return BaseChoice{std::move(*declared), reading.encoding()};
  }
  return std::nullopt;
}

std::optional<BaseChoice> BaseOf(const std::optional<std::string>& reference,
                                 const SourceFile& translation) {
  if (reference) return BaseChoice{*reference};
  if (std::optional<std::string> declared =
          DeclaredBase(translation.path, translation.declarations)) {
    return BaseChoice{std::move(*declared), translation.form.encoding};
  }
  return std::nullopt;
}

std::optional<std::string> OutputNameOf(std::string_view bytes) {
  // Only the compiler's reading counts, line by line: nothing of the lines is kept.
  MemorySource memory(bytes);
  LineScanner scanner(memory);
  const auto record = std::make_unique<LanguageRecord>();
  Str255 line;
  while (scanner.Next(line) == LineScanner::Result::kLine) {
    // The record fills up line by line, so the header counts only after the loop has ended: a
    // source refused at its last line gives no name, even if its header was complete long before.
    if (HandleSourceLine(line, scanner.line_no(), *record)) return std::nullopt;
  }
  return OutputName(record->header);
}

std::string WorkflowErrorReport(const workflow::Error& error, std::string_view command,
                                std::string_view base, std::string_view source) {
  // Names the command for an error that lies in neither input, as "mivota update".
  const std::string where = "mivota " + std::string(command);
  return ReportLine(workflow::DiagnosticOf(error, {base, source, where}));
}

std::string WorkflowWarningReport(const workflow::Warning& warning, std::string_view source) {
  return ReportLine(workflow::DiagnosticOf(warning, source));
}

}  // namespace mivota::tool
