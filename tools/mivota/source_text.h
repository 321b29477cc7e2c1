// How every mivota command reads a language source by its path: opened through the platform,
// read in the encoding that --encoding or its declaration gives (tools/check/source_encoding.h),
// and what it reports of it on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "source/byte_source.h"
#include "tools/check/source_check.h"
#include "tools/check/source_encoding.h"
#include "tools/mivota/input.h"
#include "tools/mivota/options.h"

namespace mivota::tool {

// The --encoding option of a command, known to it by `id`.
constexpr Option EncodingOption(int id) {
  return {id, 0, "encoding", "ENC",
          "cp437 (the default) or utf-8: UTF-8 with any line ends, converted as it is read"};
}
// Takes the value of --encoding into `encoding`; on a usage error returns its text.
std::optional<std::string> TakeEncoding(std::string_view value, std::optional<Encoding>& encoding);

// The most of an input that a command which holds it whole reads: of a line (a line ends at a
// CR, as mivotac cuts lines), more than any line of a language source or PO file can mean (the
// longest, a mark with the text of a string in 65,535 text lines of 255 bytes, written as escapes,
// is shorter); and in all. What goes beyond is refused, and not read on, so that an endless input
// (a device, a pipe) takes no more memory than that.
inline constexpr std::size_t kLongestHeldLine = std::size_t{64} << 20;
inline constexpr std::size_t kMostHeld = std::size_t{1} << 30;
// The reports of an input refused so, naming the line (from 1) of one too long.
std::string LineTooLong(std::string_view path, std::uint64_t line);
std::string InputTooLarge(std::string_view path);

// A source read whole, as mivotac reads it.
struct SourceText {
  std::string path;                      // as given
  std::string bytes;                     // code page 437 with the line ends that mivotac reads
  std::optional<FileIdentity> identity;  // of a regular file; nothing for a stream
  SourceForm form;
  Declarations declarations;
  // The report of what a source read as code page 437 without being told so shows of UTF-8
  // (FirstEncodingFinding), for standard error; empty for none.
  std::string warning;
};

// Reads `path` ("-" is standard input, a FIFO or a device a stream) whole into `text`, in the
// encoding `option` or its declaration gives, else in `fallback`. On failure returns the report
// for standard error:
// the file cannot be opened or read, a declaration is wrong, a character cannot be converted, a
// line is longer than kLongestHeldLine or the source than kMostHeld, or, when `needs_lines`, a
// source read as code page 437 holds an LF without a CR before it, which mivotac reads as part of
// one line with what follows it.
std::optional<std::string> ReadSourceText(Platform& platform, const std::string& path,
                                          std::optional<Encoding> option, bool needs_lines,
                                          SourceText& text, Encoding fallback = Encoding::kCp437);

// What is said of the source `path` that `reading` read to its end as code page 437 when it showed
// signs of UTF-8: a regular file is read again for the line and column of FirstEncodingFinding;
// a stream, which cannot be, is said to hold the first UTF-8 character it showed. Empty for a
// source read as UTF-8 or without such signs.
std::string Utf8Warning(Platform& platform, const std::string& path, const SourceReading& reading);

// What the base declaration of a translation at `translation` says of the base at `base`: the
// path from the translation's directory to it ("ENGLISH.TXT", "../en/ENGLISH.TXT"; a path from
// the root as it is), or nothing for a base that has no path ("-", a stream).
std::optional<std::string> BasePathFrom(Platform& platform, const std::string& translation,
                                        const std::string& base);

// After a Read of `reading` that failed: the report of a character that cannot be converted, at
// its line and column; nothing when the read of the raw bytes failed.
std::optional<std::string> ConversionFailure(const SourceReading& reading);

// Reads and checks the source at `path` ("-" is standard input; a FIFO or a device is read as a
// stream, but as a match of a pattern, `naming`, only a regular file is read), in the encoding
// that `encoding` (--encoding) or its declaration gives, else in `fallback`: a declaration that is
// wrong, and a character that cannot be converted, is an error that ends the check. The findings
// of its lines go to `sink` as the lines are read (CheckSource of tools/check/source_check.h); the
// findings of no line are kept in `unlined`. A source that cannot be opened or read to its end has
// that error there and is not `complete`. With `kept`, every byte read (as code page 437) is
// appended to it as well, for a comparison that needs the whole source: always, or only for a
// source that declares its base (`keep`).
std::unique_ptr<SourceCheck> CheckSource(Platform& platform, const std::string& path,
                                         FindingSink& sink,
                                         Input::Naming naming = Input::Naming::kOwn,
                                         std::optional<Encoding> encoding = std::nullopt,
                                         Encoding fallback = Encoding::kCp437,
                                         std::string* kept = nullptr,
                                         KeepBytes keep = KeepBytes::kAlways);
// The same for a source whose bytes are `raw` (an editor's text, a file opened already): `identity`
// is that of the regular file it is, `read_error` the system's error number after a read of `raw`
// failed.
std::unique_ptr<SourceCheck> CheckSource(Platform& platform, const std::string& path,
                                         ByteSource& raw,
                                         const std::optional<FileIdentity>& identity,
                                         const std::function<int()>& read_error, FindingSink& sink,
                                         std::optional<Encoding> encoding, Encoding fallback,
                                         std::string* kept, KeepBytes keep);

// Which file a source is to a check: for a regular file (`identity`), whether another path names
// it, asked of `platform`; a stream is none.
SourceIdentity IdentityOf(Platform& platform, const std::optional<FileIdentity>& identity);

// InForm(WithDeclarations(source, ...), form) of a source given a piece at a time, to `out` in
// blocks: only its first two lines are held until they are whole, and a block of what is made.
class FormedSourceWriter {
 public:
  FormedSourceWriter(const SourceForm& form, bool keep_coding, std::optional<std::string> base,
                     std::function<void(std::string_view)> out);
  // InForm alone, the first lines as they are.
  FormedSourceWriter(const SourceForm& form, std::function<void(std::string_view)> out);
  void Write(std::string_view piece);
  // After the last piece.
  void Finish();

 private:
  void Formed(std::string_view cp437, bool last);
  void Out(std::string_view bytes);

  SourceForm form_;
  bool keep_coding_;
  std::optional<std::string> base_;
  std::function<void(std::string_view)> out_;
  std::string head_;  // the first lines, until two are whole
  bool head_done_ = false, started_ = false;
  Cp437ToUtf8 converter_;
  std::string converted_, block_;
};

}  // namespace mivota::tool
