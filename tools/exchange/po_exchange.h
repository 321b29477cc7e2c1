// The exchange of language sources with translation tools through gettext PO files: a PO file
// (or a template, POT) made from a base language and a translation, and the translation made
// back from a PO file, with the marks and memory of the translation workflow
// (tools/workflow/marked_source.h).
//
// The mapping:
// - One entry for each translatable part of the base: the text of a string (its text lines
//   joined), each of its key lines, each keyword but LANGID: and PROGNAME:, in the order of the
//   base's lines. msgctxt is the part's tag as the source writes it: "12:" for the text of string
//   12, "12+" for its first key line and "12+2", "12+3", ... for the others in their order,
//   "YESDEF:", "BRACKRIGHT", "ENTER:" and the other keywords. A string of key lines only has no
//   text entry, and a part whose base text is empty has no entry at all: the header field
//   X-Mivota-Empty-Parts lists those that the translation has ("5:=1 7+2?0": the msgctxt, "?"
//   untranslated or "=" not, the number of live lines), and a template all of them.
// - msgid is the base text, msgstr the translation, each as a text in canonical form (what it
//   means written as `mivota dump` writes a text: printable code page 437 as its character,
//   control bytes and the escape marks as escapes) in UTF-8. So no raw control byte reaches a PO
//   file, and joining text lines never changes what an escape means. For a keyword, the text is
//   what the compiler keeps of its value (the first byte of a one-byte setting), a 0x00 in it
//   as "^@". An escape in a msgstr that its msgid does not hold, and that is not spelled as the
//   export spells one, is refused: it is a "#" or "^" typed for the character itself.
// - A CR LF is written as the line break "\n" of a PO editor, a lone CR or LF as "^M", "^J"; an
//   entry whose msgid and msgstr disagree on a break at the beginning or end (msgfmt -c refuses
//   that) keeps "^M^J". Import takes a "\n" for the program's line break: CR LF, unless the
//   msgids break lines with lone LFs only.
// - The state of a part: an empty msgstr is untranslated (the ";?" mark); the flag fuzzy with the
//   text the translation was made from as the previous msgid ("#| msgid") is under review (";!");
//   any other is translated (";="). Obsolete entries ("#~") are the strings, texts and key lines
//   that the base does not have: the source's obsolete lines (";~") and those live ones the base
//   lacks. Import leaves out an obsolete entry of a part that a live entry has too, unless the
//   live one is untranslated and the obsolete one translated (msgmerge moves a translation so
//   when its base text changed beyond its fuzzy match): the translation is then live, under
//   review from the obsolete msgid, as an update keeps a translation whose base text changed.
// - The translator comment "mivota-lines: N" says how many live lines a part has in the
//   translation: a text entry always carries it, a key or keyword entry only when it has no live
//   line (N = 0). Import writes a text in that many text lines, padding with empty ones, so that
//   the language file counts as many text lines as before; an untranslated part gets a copy of
//   the base text in N lines, none for N = 0.
// - The source's own comment lines directly above a part become translator comments of its
//   entry, the base's extracted comments ("#."); "#: BASE:LINE" names the base line of the part.
//   The marks are not exported as comments. The comments above LANGID: and PROGNAME: belong to
//   the header entry.
// - The header holds LANGID: and PROGNAME: as X-Mivota-LangId and X-Mivota-ProgName (the values
//   as written, cut to what the compiler keeps of them, in canonical form), with Language filled
//   from the language for display only (its ISO 639-1 code where there is one, never empty);
//   charset=UTF-8 always. The other fields that a translator or a tool set (Last-Translator,
//   Language-Team, PO-Revision-Date, Plural-Forms, X-Generator, ...) come back from the comment
//   lines "; PO header: NAME: VALUE" above LANGID:, which import writes. X-Mivota-ProgName-State:
//   untranslated says that the program name is an untranslated copy of the base's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "langdata/record.h"
#include "platform/platform.h"
#include "source/byte_source.h"
#include "tools/diagnostic/diagnostic.h"
#include "tools/po/po_file.h"
#include "tools/workflow/workflow.h"

namespace mivota::exchange {

// What an export or import found: in which input, where (line and column from 1; 0 for none) and
// what, in UTF-8.
struct Finding {
  enum class Input { kBase, kSource, kPo, kOptions };
  using Severity = mivota::Severity;
  Input input = Input::kPo;
  Severity severity = Severity::kError;
  std::size_t line = 0;
  std::size_t column = 0;
  std::string text;
};

bool HasError(const std::vector<Finding>& findings);

// The names under which a command was given the inputs of a finding.
struct InputNames {
  std::string_view base;
  std::string_view source;
  std::string_view po;
  std::string_view options;
};
// `finding` as the one diagnostic value; one at a line without a column is at its first byte.
Diagnostic DiagnosticOf(const Finding& finding, const InputNames& names);

// The fault of the PO reader as a finding of the PO file.
Finding FindingOf(const po::PoError& error);

struct ExportOptions {
  // The name of the base in the references ("#: ENGLISH.TXT:12"); none are written when it is
  // empty, "-", holds white space or is no UTF-8. A leading "./" is left out, as gettext's tools
  // leave it out.
  std::string base_name;
  // The PO-Revision-Date of a translation that keeps none of its own ("2026-12-22 10:30+0100");
  // without it the placeholder of a template, until a PO editor sets the field.
  std::string revision_date;
};

// The PO file of the translation `source` against `base` (both the bytes of language sources),
// or without `source` the template of `base`. Fails, with an error finding, for a base or source
// that the compiler refuses. Warns of what a PO file cannot carry: a translation that is empty
// (PO takes an empty msgstr for untranslated), a translation of an empty base text, an obsolete
// line that would not compile, an obsolete part that says what another entry says.
[[nodiscard]] bool ExportPo(std::string_view base, std::optional<std::string_view> source,
                            const ExportOptions& options, po::PoFile& file,
                            std::vector<Finding>& findings);

// What takes the entries of an export one by one, in the order of the PO file.
using EntrySink = std::function<void(po::PoEntry&&)>;

// ExportPo that gives each entry to `entry` as it is made instead of holding them all, and the
// header (whole once the entries are made) to `header`. What it holds beside the two sources is
// the entries of the parts that the base lacks, which come last.
[[nodiscard]] bool ExportPoEntries(std::string_view base, std::optional<std::string_view> source,
                                   const ExportOptions& options, const EntrySink& entry,
                                   std::optional<po::PoEntry>& header,
                                   std::vector<Finding>& findings);

// ExportPo of sources read as streams, a line at a time, in memory that does not grow with their
// length: what it holds is their longest line, the lines of one piece of each at a time (the
// keywords, the text and first key parts of a string, or a run of its further key parts), and
// the findings. The lines of each source are sorted into their pieces, in chains of a scratch
// file of the platform, the pieces are exported one by one, and their entries, kept in the file,
// are merged in the order of the whole sources'. A fast path of ExportPo, which its test holds
// equal to it.
class StreamedExport {
 public:
  // How a source read as a stream ended.
  struct End {
    enum class Kind {
      kDone,
      kReadError,  // the bytes failed to come; the system's error number is the stream's
      kLoneLf,     // a line holds an LF without a CR before it
      kScratch,    // the scratch file failed: `system_error`
    };
    Kind kind = Kind::kDone;
    int system_error = 0;
    // kLoneLf: the physical line, its first lone LF (from 1), how many it holds, and whether it
    // runs to the end of the source.
    std::uint64_t line = 0, column = 0, count = 0;
    bool to_end = false;
  };

  // Each scratch file is held in memory up to `held` bytes (0: written from the first); a
  // string's key parts are exported `keys_per_piece` at a time.
  explicit StreamedExport(Platform& platform, std::size_t held = 1 << 20,
                          std::size_t keys_per_piece = 2048);
  StreamedExport(const StreamedExport&) = delete;
  StreamedExport& operator=(const StreamedExport&) = delete;
  ~StreamedExport();

  // Reads the translation, and then the base, to its end (without a translation: a template of
  // the base). A source that the compiler refuses is reported by Prepare.
  End ReadSource(ByteSource& bytes);
  End ReadBase(ByteSource& bytes);

  // Exports the strings one by one: the findings of ExportPo, in its order, to `findings`. False
  // when one is an error, or when the scratch file failed (`*system_error` then says why).
  bool Prepare(const ExportOptions& options, std::vector<Finding>& findings, int* system_error);
  // After Prepare: what of the PO file cannot be written, as po::WritePo says it; nothing when
  // all can.
  const std::optional<std::string>& unwritable() const;
  // The PO text, to `out` in pieces; 0, or the system's error number of the scratch file.
  // `out` returns false to stop (its caller then knows why), and WriteTo returns 0.
  int WriteTo(const std::function<bool(std::string_view)>& out);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

struct ImportOptions {
  // The base language: the source is then brought in step with it as `mivota update` does, and
  // the parts whose base text is empty, which have no entries, come from it.
  std::optional<std::string_view> base = std::nullopt;
  // The language, in UTF-8, in place of the header's X-Mivota-LangId (a PO file that msginit
  // made of a template has none).
  std::optional<std::string> langid = std::nullopt;
  // The source that the import replaces. With the base and without `langid`, a PO file that says
  // what the export of this source says (the translator changed nothing) gives this source as
  // an update with the base makes it, byte for byte: its spelling, its split into lines and its
  // comments stay. Of one with edited entries, only the lines of those parts change, where the
  // entries pair with the parts one for one and the result says what the PO file says.
  std::optional<std::string_view> onto = std::nullopt;
};

// The translation source (code page 437, CR LF line ends) that the PO file `file` describes.
// Fails, with an error finding for each fault (naming the entry by its msgctxt, at its PO line),
// when the file has a charset other than UTF-8, a plural entry, an entry without msgctxt or one
// whose msgctxt is no tag, a character that code page 437 cannot hold, a placeholder that the
// compiler would refuse, a value too long for its keyword or key line, or no language; `source`
// is then left alone. Warns of a string whose text the compiler would cut at 255 bytes.
[[nodiscard]] bool ImportPo(const po::PoFile& file, const ImportOptions& options,
                            std::string& source, std::vector<Finding>& findings);
// The same import, which may release the entries of `file` as it goes.
[[nodiscard]] bool ImportPo(po::PoFile&& file, const ImportOptions& options, std::string& source,
                            std::vector<Finding>& findings);

// The same import, checked whole before a byte of it is written and then written a piece at a
// time, without `onto` (which needs the source whole): it holds the parts of the source and the
// entries without their comments, and with the base the source made before it is brought in
// step, not the source it writes. The comments of `file` go as they are taken.
class ImportedSource {
 public:
  ImportedSource();
  ~ImportedSource();
  ImportedSource(const ImportedSource&) = delete;
  ImportedSource& operator=(const ImportedSource&) = delete;

  // As ImportPo, `options.onto` left aside; `options.base` must outlive the object.
  [[nodiscard]] bool Make(po::PoFile&& file, const ImportOptions& options,
                          std::vector<Finding>& findings);
  // The same of a file that outlives the object, and keeps its comments.
  [[nodiscard]] bool Make(const po::PoFile& file, const ImportOptions& options,
                          std::vector<Finding>& findings);
  // After a Make without error: the header the source compiles to, whether it has a PROGNAME:
  // line, and the source.
  const LanguageHeader& header() const { return header_; }
  bool names_program() const { return names_program_; }
  void Write(const workflow::Sink& sink) const;

 private:
  struct State;
  bool Make(const ImportOptions& options, bool release);
  std::unique_ptr<State> state_;
  LanguageHeader header_{};
  bool names_program_ = false;
};

// The PO text `text` read into `file`; a fault of the text is an error finding of input kPo.
[[nodiscard]] bool ReadPoText(std::string_view text, po::PoFile& file,
                              std::vector<Finding>& findings);

// ReadPo and ImportPo: the PO text `text` read, and the source it describes. A fault of the
// PO syntax is an error finding at its place.
[[nodiscard]] bool ImportPoText(std::string_view text, const ImportOptions& options,
                                std::string& source, std::vector<Finding>& findings);

}  // namespace mivota::exchange
