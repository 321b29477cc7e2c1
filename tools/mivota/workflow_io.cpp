#include "tools/mivota/workflow_io.h"

#include "langdata/language_file.h"
#include "tools/mivota/input.h"
#include "tools/mivota/report.h"
#include "tools/mivota/source_check.h"

namespace mivota::tool {

std::optional<std::string> ReadSourceFile(Platform& platform, const std::string& path,
                                          SourceFile& file) {
  file.path = path;
  Input input = Input::Open(platform, path);
  if (!input.is_open()) return SystemFailure(path, "cannot open", input.open_error());
  if (!input.ReadAll(file.bytes)) return SystemFailure(path, "cannot read", input.read_error());
  file.identity = input.identity();
  if (const std::optional<LoneLf> lone_lf = FindLoneLf(file.bytes)) {
    return AtPlace(path, lone_lf->line, lone_lf->column, Severity::kError, LoneLfText(*lone_lf));
  }
  return std::nullopt;
}

std::optional<std::string> ReadBaseFile(Platform& platform, const std::string& path,
                                        std::string_view command, SourceFile& file) {
  if (auto failure = ReadSourceFile(platform, path, file)) return failure;
  workflow::MarkedSource source;
  if (const std::optional<workflow::SourceFault> fault =
          workflow::ReadMarkedSource(file.bytes, source)) {
    return WorkflowErrorReport(
        {workflow::Error::Input::kBase, fault->line, fault->column, fault->code, fault->text},
        command, path, {});
  }
  return std::nullopt;
}

std::optional<std::string> OutputNameOf(std::string_view bytes) {
  workflow::MarkedSource source;
  if (workflow::ReadMarkedSource(bytes, source)) return std::nullopt;
  return OutputName(source.header);
}

std::string WorkflowErrorReport(const workflow::Error& error, std::string_view command,
                                std::string_view base, std::string_view source) {
  const std::string text = Shown(error.text);
  if (error.input == workflow::Error::Input::kOptions) {
    std::string where = "mivota ";
    where += command;
    return OfFile(where, Severity::kError, text);
  }
  const std::string_view file = error.input == workflow::Error::Input::kBase ? base : source;
  if (error.line == 0) return OfFile(file, Severity::kError, text);
  return AtPlace(file, error.line, error.column, Severity::kError, text);
}

std::string WorkflowWarningReport(const workflow::Warning& warning, std::string_view source) {
  return AtPlace(source, warning.line, warning.column, Severity::kWarning, Shown(warning.text));
}

}  // namespace mivota::tool
