// What the commands of the translation workflow (init, update, status) share: a source read
// whole as users name it, refused when mivotac would read it otherwise than its lines show, and
// the reports of what the workflow library refuses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tools/mivota/source_text.h"
#include "tools/workflow/workflow.h"

namespace mivota::tool {

// A source as the workflow commands read it: whole, as mivotac reads it (source_text.h).
using SourceFile = SourceText;

// Reads `path` ("-" is standard input, a FIFO or a device a stream) whole into `file`, in the
// encoding that `encoding` (--encoding) or its declaration gives. On failure returns the report
// for standard error: the file cannot be opened, read or converted, or, read as code page 437, it
// holds an LF without a CR before it, which mivotac reads as part of one line with what follows
// it. What a source read as code page 437 shows of UTF-8 is in `file.warning`.
std::optional<std::string> ReadSourceFile(Platform& platform, const std::string& path,
                                          std::optional<Encoding> encoding, SourceFile& file);

// The same for the source of the base language, which is refused as well when mivotac would
// refuse it, so that a bad base is reported once rather than with each source. A base that
// neither --encoding nor a declaration gives an encoding is read in `fallback`.
std::optional<std::string> ReadBaseFile(Platform& platform, const std::string& path,
                                        std::optional<Encoding> encoding, std::string_view command,
                                        SourceFile& file, Encoding fallback = Encoding::kCp437);

// The base of a translation: `reference` (--reference) when given, else what the translation
// declares (DeclaredBase); nothing for neither.
struct BaseChoice {
  std::string path;
  // The encoding of a base that declares none: the translation's, for a base it declares, as
  // init writes a translation in the encoding of its base.
  Encoding fallback = Encoding::kCp437;
};
std::optional<BaseChoice> BaseOf(const std::optional<std::string>& reference,
                                 const SourceFile& translation);
// The same for the translation `path` that `reading` has begun to read.
std::optional<BaseChoice> BaseOf(const std::optional<std::string>& reference,
                                 const std::string& path, const SourceReading& reading);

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
