// What the commands of the translation workflow (init, update, status) share: a source read
// whole as users name it, refused when mivotac would read it otherwise than its lines show, and
// the reports of what the workflow library refuses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tools/workflow/workflow.h"

namespace mivota::tool {

struct SourceFile {
  std::string path;  // as given
  std::string bytes;
  std::optional<FileIdentity> identity;  // of a regular file; nothing for a stream
};

// Reads `path` ("-" is standard input, a FIFO or a device a stream) whole into `file`. On failure
// returns the report for standard error: the file cannot be opened or read, or it holds an LF
// without a CR before it, which mivotac reads as part of one line with what follows it.
std::optional<std::string> ReadSourceFile(Platform& platform, const std::string& path,
                                          SourceFile& file);

// The same for the source of the base language, which is refused as well when mivotac would
// refuse it, so that a bad base is reported once rather than with each source.
std::optional<std::string> ReadBaseFile(Platform& platform, const std::string& path,
                                        std::string_view command, SourceFile& file);

// The output name, <PROGNAME>.<LANGID>, that `bytes` compile to; nothing for a source that
// mivotac refuses.
std::optional<std::string> OutputNameOf(std::string_view bytes);

// The report of `error`, the inputs named as the command was given them: FILE:LINE:COL: error:
// TEXT, FILE: error: TEXT for one of no line, and "mivota COMMAND: error: TEXT" for one of the
// options. Code page 437 bytes of the text are shown as their characters.
std::string WorkflowErrorReport(const workflow::Error& error, std::string_view command,
                                std::string_view base, std::string_view source);

// The report of a warning of the source `source`: FILE:LINE:COL: warning: TEXT.
std::string WorkflowWarningReport(const workflow::Warning& warning, std::string_view source);

// Whether two regular files are one.
inline bool SameFile(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b) {
  return a && b && a->device == b->device && a->inode == b->inode;
}

}  // namespace mivota::tool
