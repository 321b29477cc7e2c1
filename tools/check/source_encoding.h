// How a language source is read, and written back:
// - its encoding: code page 437, as mivotac reads it, or UTF-8 with any line ends, converted to
//   code page 437 with CR LF as it is read (Utf8ToCp437, the table of `mivota convert`). The
//   option --encoding chooses it, and so does a declaration on line 1 or 2 of the source, a
//   comment line that mivotac passes over: "; coding: utf-8". An option that disagrees with the
//   declaration is an error.
// - the base of a translation, declared as "; base: ENGLISH.TXT" on line 1 or 2, a path relative
//   to the translation's directory, taken where --reference is not given.
// - what is said of a source read as code page 437 that is UTF-8 (a byte order mark, UTF-8
//   characters), and the refusal of one whose lines end in LF alone, which mivotac reads as one
//   line, where a command needs its lines.
// - the form (encoding, line ends, byte order mark) in which a command writes a source.
// Opening a source by its path, and what a command reports of it, is the command's
// (tools/mivota/source_text.h); this is bytes in, bytes and findings out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/byte_source.h"
#include "textutil/cp437.h"
#include "tools/check/finding.h"

namespace mivota::tool {

// The encodings in which a source is read.
enum class Encoding { kCp437, kUtf8 };

// The bytes of a UTF-8 source with any line ends as code page 437 with CR LF, converted as they
// are read (Utf8ToCp437). The first character that cannot be converted ends the bytes: the read
// after the last byte before it fails, and problem() says where and why. A failed read of
// `inner` fails too, without a problem.
class Cp437FromUtf8 final : public ByteSource {
 public:
  // `inner` must outlive the object.
  explicit Cp437FromUtf8(ByteSource& inner) : inner_(inner) {}
  std::optional<std::size_t> Read(char* buffer, std::size_t size) override;
  const std::optional<Utf8ToCp437::Problem>& problem() const { return problem_; }

 private:
  ByteSource& inner_;
  Utf8ToCp437 converter_;
  std::string block_;      // of `inner`
  std::string converted_;  // what the last block became
  std::size_t taken_ = 0;  // of `converted_`
  bool at_end_ = false;
  bool failed_ = false;
  std::optional<Utf8ToCp437::Problem> problem_;
};

// The UTF-8 byte order mark.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The encoding a name means, in any case: "cp437", "ibm437", "437" and "cp-437"; "utf-8" and
// "utf8". Nothing for any other name.
std::optional<Encoding> EncodingNamed(std::string_view name);
// The name the commands write: "cp437", "utf-8".
std::string_view EncodingName(Encoding encoding);

// A declaration of a source: its value as written, and where it stands.
struct Declaration {
  std::string value;
  std::uint64_t line = 0;    // 1 or 2
  std::uint64_t column = 0;  // of the value, in bytes from 1
};

// What the first two lines of a source declare: the encoding, a comment line matching
// "^;.*coding[:=] *([-A-Za-z0-9]+)", and the base, "; base: PATH" (spaces and tabs around PATH
// left out). On each line the first that matches counts, on line 1 before line 2.
struct Declarations {
  std::optional<Declaration> coding;
  std::optional<Declaration> base;
};

// The declarations in `head`, the first bytes of a source. Lines end at LF, CR LF or a lone CR;
// a UTF-8 byte order mark before line 1 is passed over.
Declarations FindDeclarations(std::string_view head);

// Whether `line` (without its line end) is a declaration: a line that FindDeclarations takes as
// one when it stands on line 1 or 2.
bool IsDeclarationLine(std::string_view line);

// How a source is stored: what a command that replaces it writes again.
struct SourceForm {
  Encoding encoding = Encoding::kCp437;
  bool crlf = true;  // CR LF line ends; else LF (UTF-8 only)
  bool bom = false;  // a UTF-8 byte order mark at the start
};

// A quick look, block by block, for what FirstEncodingFinding finds: whether a source may hold a
// byte order mark or a UTF-8 character. Never false where FirstEncodingFinding finds something;
// where it is true, FirstEncodingFinding tells.
class Utf8Signs {
 public:
  void Look(std::string_view block);
  bool found() const { return !first_.empty(); }
  // The bytes of the first UTF-8 character of more than one byte, and whether it began the
  // source (a byte order mark there).
  const std::string& first() const { return first_; }
  bool at_start() const { return first_at_start_; }

 private:
  std::string held_;  // a sequence that the end of the block before cut
  bool at_start_ = true;
  std::string first_;
  bool first_at_start_ = false;
};

// One reading of a source as code page 437 with CR LF, mivotac's form: the first lines of `raw`
// are read for the declarations, and the bytes then come as they are, or converted from UTF-8.
class SourceReading final : public ByteSource {
 public:
  // `raw` must outlive the object; `path` names the source in reports; `option` is --encoding;
  // `fallback` the encoding of a source that neither it nor a declaration gives one.
  SourceReading(ByteSource& raw, std::string path, std::optional<Encoding> option,
                Encoding fallback = Encoding::kCp437);
  SourceReading(const SourceReading&) = delete;
  SourceReading& operator=(const SourceReading&) = delete;
  ~SourceReading() override;

  // Reads the first lines and chooses the encoding. On failure returns what is wrong: a read that
  // failed (read_failed(), a finding of the code kReadError without text: the report is the
  // caller's, with the system's reason), or a declared encoding that is unknown or that
  // disagrees with the option (kEncoding, at the declaration).
  std::optional<Finding> Begin();
  bool read_failed() const { return read_failed_; }

  std::optional<std::size_t> Read(char* buffer, std::size_t size) override;

  // After a Read that failed: the finding of a character that cannot be converted, at its line
  // and column; nothing when the read of `raw` failed.
  std::optional<Finding> ConversionFinding() const;

  // Read as code page 437 without being told so (by --encoding or a declaration): whether what
  // was read so far may show signs of UTF-8 (Utf8Signs); where it may, EncodingFindings over its
  // lines tells. A source said to be code page 437 is taken at its word.
  bool may_hold_utf8() const { return signs_.found(); }
  // Leaves out the look for UTF-8 of the rest of the reading: for a reading again of a source
  // whose signs are known.
  void StopLookingForUtf8() { looking_ = false; }
  // Whether --encoding or a declaration gave the encoding.
  bool stated() const { return stated_; }
  const Utf8Signs& signs() const { return signs_; }

  Encoding encoding() const { return form_.encoding; }
  const SourceForm& form() const { return form_; }
  const Declarations& declarations() const { return declarations_; }

 private:
  class Replay;
  ByteSource& raw_;
  std::string path_;
  std::optional<Encoding> option_;
  Encoding fallback_;
  std::string head_;
  std::unique_ptr<Replay> replay_;
  std::unique_ptr<Cp437FromUtf8> converted_;
  Declarations declarations_;
  SourceForm form_;
  Utf8Signs signs_;
  bool stated_ = false;
  bool looking_ = true;
  bool read_failed_ = false;
};

// What is said of one line of a source read as code page 437 (`raw`, the bytes mivotac keeps of
// line `line`) that looks like UTF-8: a byte order mark at the start of line 1 (utf8-bom), and
// the first UTF-8 character of more than one byte (utf8-text), each naming the ways to read it
// as it is meant. `mivota check` gives them for every line; the other commands give the first.
std::vector<Finding> EncodingFindings(std::string_view path, std::uint64_t line,
                                      std::string_view raw);

// The first finding of EncodingFindings in the code page 437 `bytes` of the source `path`, line
// by line as mivotac reads them; nothing for a source that shows no sign of UTF-8.
std::optional<Finding> FirstEncodingFinding(std::string_view path, std::string_view bytes);
// The same, read from `bytes` to the first finding.
std::optional<Finding> FirstEncodingFinding(std::string_view path, ByteSource& bytes);

// `bytes` of code page 437 with CR LF line ends in `form`.
std::string InForm(std::string_view bytes, const SourceForm& form);

// The path of the base that `declarations` of the translation at `translation` give, from the
// current directory (the declaration is relative to the translation's); nothing without one.
std::optional<std::string> DeclaredBase(std::string_view translation,
                                        const Declarations& declarations);

// `source` (code page 437, CR LF) with its first lines declaring `form`'s encoding (when it is
// UTF-8, or when `keep_coding` says the source declared one) and `base`, in that order, each on
// line 1 or 2: declarations of both kinds on its first two lines make way for them.
std::string WithDeclarations(std::string_view source, const SourceForm& form, bool keep_coding,
                             const std::optional<std::string>& base);

}  // namespace mivota::tool
