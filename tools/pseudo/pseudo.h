// A pseudo-language: a source made from the base language's so that a program's author sees,
// before any translator starts, where the screens break when texts grow and carry accents, and
// which texts never came from the language file. A pure function over the bytes of sources (code
// page 437, CR LF), which `mivota pseudo` reads and writes.
//
// The rules, for every text of the base (the text lines of one string number, joined):
// - Letters become accented letters of the same shape (a becomes å, E becomes É; PseudoLetter);
//   the letters without one in code page 437 stay as they are. The identifier of a placeholder
//   ("%s"), the bytes of an escape ("^G", "#0D") and the key lines stay byte for byte.
// - The text is bracketed (« and », or ⌐ and ¬ where the base's BRACKLEFT: or BRACKRIGHT is one
//   of « and »): the opening bracket after the spaces and line breaks that begin the text, the
//   closing one before the spaces, line breaks and end punctuation (. : ? !) that end it, so that
//   what a reader checks of a text's ends stays as the base has it. A text of nothing but those
//   (an empty one, "...", a line break) stays as it is.
// - Before the closing bracket comes the padding: a third of the text's length (the bytes the
//   program gets, key texts aside), rounded up, of middle dots (·) with a space as every sixth
//   byte ("····· ··"; Padding).
// - Nothing is cut: a string whose stored text (its key texts, each with its 0x00, and its text)
//   would pass 255 bytes, or whose source line would pass the 255 bytes mivotac reads of a line,
//   is padded less, and bracketed only where both brackets fit.
// - The language file stays clear of the limit of its offsets: the growth stops where the texts
//   would pass 90% of what the offsets can reach (kNearOffsetLimit). The brackets of every
//   string come first, in the order of the string numbers, then the padding in that order.
// - Every other line stays byte for byte, and every line where it was: comments, blank lines,
//   the keyword lines (the one-byte answers, the brackets, ENTER:, PROGNAME:), and the key lines.
//   Only LANGID: takes the pseudo-language's identifier (each LANGID: line; a base without one
//   gets one before its first keyword or string line).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mivota::pseudo {

// The language of the pseudo-language unless told otherwise: no language's, and never the
// base's (a base of QPS needs another).
inline constexpr std::string_view kDefaultLangId = "QPS";

struct Options {
  std::string langid{kDefaultLangId};  // 1 to 3 bytes; written as given, compiled upper-cased
};

// Why no pseudo-language is made.
struct Error {
  enum class Input { kBase, kOptions };
  Input input = Input::kBase;
  std::size_t line = 0;  // the physical line of the base, from 1; 0 for an error of no line
  // A stable name of the kind: "rejected" for a base that mivotac refuses; "langid-empty",
  // "langid-too-long", "unwritable-byte", "output-name", "same-output" for the language.
  std::string code;
  std::string text;  // what is wrong; bytes of the base or the option are code page 437
};

// What came of the base's texts, for a report.
struct Summary {
  std::size_t bracketed = 0;        // strings whose text is bracketed
  std::size_t base_text_bytes = 0;  // the text area of the base's language file
  std::size_t text_bytes = 0;       // and of the pseudo-language's
  // The first string whose growth stopped at kNearOffsetLimit; nothing when none did.
  std::optional<std::size_t> stopped_at;
};

// The pseudo-language of `base` in `source`, by the rules above. Refused (input kOptions) for an
// empty language, one longer than 3 bytes, one holding a CR, LF or 0x1A, one whose output name
// mivotac refuses, and the base's own, whose language file the pseudo-language's would replace.
// A base that mivotac refuses is an error of input kBase.
[[nodiscard]] std::optional<Error> MakePseudoSource(std::string_view base, const Options& options,
                                                    std::string& source,
                                                    Summary* summary = nullptr);

// The accented letter of the same shape that `c` becomes; `c` itself for any other byte.
unsigned char PseudoLetter(unsigned char c);

// The padding of `size` bytes.
std::string Padding(std::size_t size);

// How many bytes of padding a text of `length` bytes gets where it has room: a third, rounded up.
constexpr std::size_t PaddingFor(std::size_t length) { return (length + 2) / 3; }

}  // namespace mivota::pseudo
