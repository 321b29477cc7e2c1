// The translation workflow: a new translation source made from the base language (Init), a
// translation kept in step with a changed base (Update), and how far a translation has come
// (Status). Pure functions over the bytes of sources (code page 437, CR LF); the state of a
// translation lives in its mark lines (tools/workflow/marked_source.h).
//
// The rules, as Update applies them:
// - Every line that has nothing to change stays byte for byte where it was, and a second run
//   changes nothing.
// - A string is untranslated while it has an untranslated mark and its live lines are a copy of
//   the base lines (their values, as written, equal the base's), or it has no live lines. Once
//   the translator changes them it is translated: the untranslated mark becomes the memory, and
//   a review mark when the base changed meanwhile. A copy of an older base text (its meaning is
//   the mark's) follows the base's new text without a review mark.
// - A translated part whose base text changed keeps its translation live; the memory takes the
//   new base text and a review mark the old one (a review mark already there keeps its text, the
//   one the translation was made from). Deleting the review mark clears the review.
// - A source translated before these marks existed is taken as translated as it stands: each of
//   its parts gets the memory of its base text.
// - Strings new in the base are added, marked untranslated (with a copy of the base lines under
//   the mark when filling), after the nearest preceding base string that the source has, or after
//   the header when it has none. A key line or text that the base has and the source's string
//   lacks is added after the string's last line.
// - Strings the base no longer has become obsolete: ";~ " in front of each of their lines, marks
//   included; they are never deleted. When the base has that number again and the source has no
//   other line of it, the lines come back live, marked for review. A key line or text that the
//   base's string no longer has becomes obsolete the same way.
// - The keywords (all but LANGID:) are parts as well, always live: one missing from the source
//   is added after the header with a copy of the base's lines under an untranslated mark.
//   LANGID: is never added; a source without it is refused.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/diagnostic/diagnostic.h"
#include "tools/workflow/marked_source.h"

namespace mivota::workflow {

// Why a run cannot go on.
struct Error {
  enum class Input { kBase, kSource, kOptions };
  Input input = Input::kSource;
  std::size_t line = 0;    // the physical line, from 1; 0 for an error of no line
  std::size_t column = 0;  // the byte of the line, from 1; 0 with no line
  // A stable name of the kind: those of ReadMarkedSource for a source the compiler refuses;
  // "no-langid", "obsolete-line" for Update; "langid-empty", "langid-too-long",
  // "progname-too-long", "unwritable-byte", "output-name", "same-output" for Init.
  std::string code;
  std::string text;  // what is wrong; bytes of a source or an option are code page 437
};

struct InitOptions {
  std::string langid;                   // 1 to 3 bytes; written as given, compiled upper-cased
  std::optional<std::string> progname;  // at most 8 bytes; without it, the base's PROGNAME:
  bool fill = false;                    // a live copy of each base line under its untranslated mark
};

// A new translation source of `base` in `source`: the base's lines in their order, its comments
// and blank lines as they are (its marks and obsolete lines left out), LANGID: with the new
// language (its first line; later LANGID: lines go, and one is added before the first keyword
// when the base has none), PROGNAME: with `progname` when given, every keyword under its
// untranslated mark (a given program name under its memory instead), and every string marked
// untranslated, with a copy of its lines when filling. Refused (input kOptions) for an empty
// language, one longer than 3 bytes, a program name longer than 8, a CR, LF or 0x1A in either,
// an output name that FindOutputNameFault refuses, and one equal to the base's, which compiling
// the new source would overwrite. A base the compiler refuses is an error of input kBase.
[[nodiscard]] std::optional<Error> Init(std::string_view base, const InitOptions& options,
                                        std::string& source);

// Where a made source goes, a piece at a time.
using Sink = std::function<void(std::string_view)>;

// The same new translation, checked whole before a byte of it is written and then written a line
// at a time: it holds the base's lines, not the new source.
class NewTranslation {
 public:
  // Reads `base`, which must outlive the object, and checks what Init would make of it.
  [[nodiscard]] std::optional<Error> Make(std::string_view base, const InitOptions& options);
  // After a Make without error: the new source.
  void Write(const Sink& sink) const;

 private:
  MarkedSource base_;
  InitOptions options_;
};

// Why a translation source that a command makes may not be written: its output name is one that
// FindOutputNameFault refuses ("output-name"), or, with `base`, the base's own ("same-output"),
// which compiling the translation would overwrite. Input kOptions. Init checks what it makes
// with it, and so does every other command that makes a translation source.
[[nodiscard]] std::optional<Error> CheckOutputName(const MarkedSource& source,
                                                   const MarkedSource* base);

// What a run warns of: a line of the source that it changed with care.
struct Warning {
  std::size_t line = 0;    // the physical line of the source, from 1
  std::size_t column = 0;  // the byte of the line, from 1
  std::string code;        // a stable name of the kind: "mark-text", "line-breaks"
  std::string text;        // what happened; bytes of the source it quotes are code page 437
};

struct UpdateOptions {
  bool fill = false;  // untranslated parts without live lines get a copy of the base lines
};

// `source` brought in step with `base` (the rules above) in `updated`, which equals `source`
// byte for byte when nothing changes. Fails for a base or source the compiler refuses, a source
// without LANGID: ("no-langid": a new translation is made with init --langid), and an obsolete
// line that would come back live but the compiler would refuse ("obsolete-line").
//
// The text of an untranslated mark is never lost: one that goes or takes a new text while its own
// is neither a text of the other marks nor that of the part's live lines (the base text they
// copy) stays as a comment "; was: " and the old line, above the part's first mark, with a
// warning "mark-text" at its line in `warnings` (a translation typed on the mark line in place
// of the copy below it). A part without live lines shows no old base text to tell it by.
[[nodiscard]] std::optional<Error> Update(std::string_view base, std::string_view source,
                                          const UpdateOptions& options, std::string& updated,
                                          std::vector<Warning>* warnings = nullptr);

// The same update, checked before a byte of it is written and then written a line at a time: it
// holds both sources' lines and the edits, not the updated source.
class UpdatedSource {
 public:
  UpdatedSource();
  ~UpdatedSource();
  UpdatedSource(const UpdatedSource&) = delete;
  UpdatedSource& operator=(const UpdatedSource&) = delete;

  // Reads `base` and `source`, which must outlive the object, and makes the update, as Update.
  [[nodiscard]] std::optional<Error> Make(std::string_view base, std::string_view source,
                                          const UpdateOptions& options,
                                          std::vector<Warning>* warnings = nullptr);
  // After a Make without error: whether the updated source differs from the source; its header
  // as the compiler fills it (nothing when the compiler refuses it); the updated source.
  bool changed() const { return changed_; }
  const std::optional<LanguageHeader>& header() const { return header_; }
  void Write(const Sink& sink) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool changed_ = false;
  std::optional<LanguageHeader> header_;
};

// The lines that a new translation gives the base's string `number`, as Init and Update add it:
// the untranslated mark above its text and above each key line, and with `fill` a copy of each of
// its base lines, in the base's order, each without its line end. Nothing when the base has no
// live line of it.
std::optional<std::vector<std::string>> NewStringLines(const MarkedSource& base,
                                                       std::uint16_t number, bool fill);

// Lines to be added to a source, and where: before or after its line with index `line`, or at its
// end.
struct AddedLines {
  std::vector<std::string> lines;  // each without its line end
  std::optional<std::size_t> line;
  bool before = false;
};
// The base's string `number` added to `source`, which has neither a live line nor a mark of it,
// as Update adds a string new in the base: NewStringLines, after the nearest preceding base string
// that the source has, or where its header ends. Nothing when the source has the string or the
// base has no live line of it.
std::optional<AddedLines> AddedString(const MarkedSource& base, const MarkedSource& source,
                                      std::uint16_t number, bool fill);

// What a check of the translation `source` against `base` warns of, in line order: what Update
// would, and a translated part that begins or ends with a line break (CR LF) where its base text
// does not, or the other way round ("line-breaks"), which PO tools refuse. Nothing for a base or
// source that Update refuses.
std::vector<Warning> TranslationWarnings(std::string_view base, std::string_view source);

// The state of a part of a translation, and of a string: the worst of its parts (review over
// untranslated over translated).
enum class State { kTranslated, kUntranslated, kReview };

// The state of `part` of `source` (nothing: the source lacks it) against the part `base_part` of
// `base`, as Update takes it: untranslated without live lines, or under an untranslated mark
// while the lines are a copy of the base's lines or mean what the mark says; review under a
// review mark, or when the memory (or the untranslated mark the translator wrote under) is not
// the base text; else translated.
State PartState(const MarkedSource& source, const Part* part, const MarkedSource& base,
                const Part& base_part);
// Without a base, from the marks alone: untranslated without live lines or while they mean what
// an untranslated mark says, review under a review mark, else translated.
State PartState(const MarkedSource& source, const Part& part);
// A string against the base's string (its text, its key lines paired in order), or alone.
State StringState(const MarkedSource& source, const SourceString& string, const MarkedSource& base,
                  const SourceString& base_string);
State StringState(const MarkedSource& source, const SourceString& string);

// How far one translation has come, counted in string numbers. A string is in the worst state of
// its text and key lines: review over untranslated over translated.
struct Status {
  std::string output;     // <PROGNAME>.<LANGID>, the language file it compiles to
  std::string langid;     // LangId as compiled
  std::size_t total = 0;  // the base's strings; without a base, the source's live or marked ones
  std::size_t translated = 0;
  std::size_t untranslated = 0;
  std::size_t review = 0;
  std::size_t obsolete = 0;  // strings of the source that the base lacks, or with only ";~ " lines
  std::size_t missing = 0;   // the base's strings with neither a live line nor a mark

  // `translated` in percent of `total`, with one decimal cut (not rounded, so that only a
  // complete translation shows "100.0"); "0.0" when there is nothing to translate.
  std::string Percent() const;
};

// The status of `source` against `base`, or without a base from the marks alone (a part with an
// untranslated mark is untranslated while its live lines mean what the mark says, or it has
// none). Fails for a base or source the compiler refuses.
[[nodiscard]] std::optional<Error> GetStatus(std::optional<std::string_view> base,
                                             std::string_view source, Status& status);

// The names under which a command was given its inputs, for its diagnostics: `options` names
// the command itself ("mivota update"), which an error of its options is reported under.
struct InputNames {
  std::string_view base;
  std::string_view source;
  std::string_view options;
};

// `error` and `warning` as the one diagnostic value, their texts' bytes of code page 437 shown
// as their characters.
Diagnostic DiagnosticOf(const Error& error, const InputNames& names);
Diagnostic DiagnosticOf(const Warning& warning, std::string_view source);

}  // namespace mivota::workflow
