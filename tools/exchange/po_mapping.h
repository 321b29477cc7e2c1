// What the export and the import of PO files share: the names in a PO file that stand for parts
// of a source, and the conversion of texts and comments between the two.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tools/workflow/marked_source.h"

namespace mivota::exchange {

// The translator comment that says how many live lines a part has.
inline constexpr std::string_view kLinesComment = "mivota-lines: ";
// The header fields of LANGID: and PROGNAME:.
inline constexpr std::string_view kLangIdField = "X-Mivota-LangId";
inline constexpr std::string_view kProgNameField = "X-Mivota-ProgName";
// The header field that says "untranslated" of a program name that is an untranslated copy of
// the base's (its state has no entry to travel in).
inline constexpr std::string_view kProgNameStateField = "X-Mivota-ProgName-State";
inline constexpr std::string_view kUntranslatedState = "untranslated";
// The header field of the parts whose base text is empty, which have no entries.
inline constexpr std::string_view kEmptyPartsField = "X-Mivota-Empty-Parts";

// A part of a source as an entry names it: its tag, and for a key line its place among the key
// lines of its string, from 0.
struct PartName {
  workflow::Tag tag;
  std::size_t key = 0;

  friend bool operator==(const PartName&, const PartName&) = default;
};

// A part whose base text is empty, as the translation has it: whether it is untranslated (the
// untranslated mark) or not (the memory), and in how many live lines. The header field lists
// them as "5:=1 7+2?0": the msgctxt, "=" or "?", and the number of lines.
struct EmptyPart {
  PartName name;
  workflow::MarkKind state = workflow::MarkKind::kMemory;
  std::size_t lines = 0;

  std::string Text() const;
  // The part that `text` names, as Text writes it; nothing for any other text.
  static std::optional<EmptyPart> Parse(std::string_view text);
};

// The msgctxt of a part: "12:", "12+", "12+2", ..., "YESDEF:", "BRACKRIGHT".
std::string ContextOf(const PartName& name);
// The part that `msgctxt` names, exactly as ContextOf writes it (LANGID: and PROGNAME: too);
// nothing for any other text.
std::optional<PartName> ParseContext(std::string_view msgctxt);

// The language of a PO header's Language field ("fr", "fr_CA", "de_DE.UTF-8@euro", "fra") as
// LANGID: takes it: the ISO 639-2/T code of its language part (two letters through the ISO 639-1
// table, three as they are, in lower case), and what followed that part (a region, a variant),
// which a language identifier has no room for. Nothing for a language that has no such code.
struct PoLanguage {
  std::string letters;  // the language part, in lower case
  std::string code;
  std::string dropped;
};
std::optional<PoLanguage> FromLanguageField(std::string_view language);

// The header fields that a translator or a tool set (Last-Translator, PO-Revision-Date,
// Plural-Forms, X-Generator, ...) travel in the source as comment lines above LANGID:, one each:
// "; PO header: Last-Translator: Hans <hans@example.org>". Every field but those the export
// makes itself is kept so.
inline constexpr std::string_view kKeptFieldComment = "; PO header: ";
bool IsMadeField(std::string_view name);
// The comment line of a field (UTF-8): a character that code page 437 lacks as "\uXXXX" (or
// "\UXXXXXXXX"), a backslash as "\\", control characters as "^" and a capital.
std::string KeptFieldLine(std::string_view name, std::string_view value);
// The field of such a line (code page 437), in UTF-8; nothing for any other line.
std::optional<std::pair<std::string, std::string>> ParseKeptFieldLine(std::string_view line);
// The Language field of a language identifier, for display: its ISO 639-1 code where the table
// has one, else its letters in lower case, else "und" (undetermined): never empty, which some PO
// readers refuse.
std::string LanguageField(std::string_view langid);

// Code page 437 bytes as UTF-8, each byte its character (control bytes stay what they are).
std::string ToUtf8(std::string_view cp437);
// UTF-8 as code page 437 bytes; nothing, with the reason in `problem`, for invalid UTF-8 or a
// character that code page 437 cannot hold.
std::optional<std::string> ToCp437(std::string_view utf8, std::string& problem);

// The translator comment of a comment line of a source: the bytes after ";" and the one space
// that usually follows it, with control bytes (but the tab) written as "^" and a capital, in
// UTF-8; a space after a backslash that would end it (gettext's tools would join the next line
// to it).
std::string CommentToPo(std::string_view line);
// The comment line of a source (without its line end) for the text of a translator comment in
// code page 437: ";", a space and the text, control bytes (but the tab) as "^" and a capital.
std::string CommentLine(std::string_view text);

// A text (a meaning) as a PO string holds it: in canonical form (dump::EncodeText), but a CR LF
// as the line break "\n" that a PO editor shows as one; a lone CR or LF stays "^M", "^J". UTF-8.
std::string PoText(std::string_view meaning);
// A PO string of PoText with its line breaks as the escapes "^M^J": for an entry whose msgid and
// msgstr do not both begin, and both end, with one (which msgfmt -c refuses).
std::string EscapedBreaks(std::string_view text);
// Whether a msgid and its msgstr (empty: untranslated) agree on a line break at the beginning and
// at the end, as msgfmt -c asks of them.
bool BreaksAgree(std::string_view msgid, std::string_view msgstr);
// The text of a PO string (code page 437) with each LF that follows no CR made `line_break`: a
// line break of a PO editor is the program's, CR LF or LF.
std::string LineBreaks(std::string_view text, std::string_view line_break);

}  // namespace mivota::exchange
