// Code page 437 and Unicode: 0x20 to 0x7E are ASCII, 0x80 to 0xFF the code page's characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivota {

// The character of byte `c` in a converted text: control bytes (0x00 to 0x1F, 0x7F) stay the
// control characters they are.
char32_t Cp437ToUnicode(unsigned char c);

// The character shown for byte `c` on a terminal: like Cp437ToUnicode, but control bytes become
// their code page 437 glyphs (0x1B is U+2190), so that no text can send a control sequence.
char32_t Cp437Glyph(unsigned char c);

// The byte of `code_point` in a converted text, the reverse of Cp437ToUnicode; nothing for a
// character that code page 437 cannot hold.
std::optional<unsigned char> UnicodeToCp437(char32_t code_point);

// Decodes the UTF-8 sequence at `text[pos]` and moves `pos` past it. Nothing (and `pos`
// unchanged) when the bytes there are no well-formed sequence: a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate or a value above U+10FFFF.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos);

// Appends the UTF-8 encoding of `code_point` to `out`.
void AppendUtf8(std::string& out, char32_t code_point);

// `bytes` of code page 437 as UTF-8 for a message, control bytes but the tab as their glyphs.
std::string Shown(std::string_view bytes);
// The same in single quotes, as every message quotes bytes of a source: "'LANGID'". No byte of
// it can end the line or forge another (a control byte is its glyph).
std::string QuotedText(std::string_view bytes);

// UTF-8 with any line ends (LF, CR LF, a lone CR) to code page 437 with CR LF, by the table
// above, taken in pieces of any size: a character or a CR LF that the end of a piece cuts waits
// for the next piece. A byte order mark at the very start is dropped.
class Utf8ToCp437 {
 public:
  // Keeps the first `kept` problems of the whole text (all by default) and only counts the
  // others, so that an input of nothing but faults needs no more memory than one of none.
  explicit Utf8ToCp437(std::uint64_t kept = UINT64_MAX) : kept_(kept) {}

  // A character that has no byte, or a byte that is no UTF-8: where it stands and why.
  struct Problem {
    std::uint64_t line;    // from 1
    std::uint64_t column;  // in characters, from 1
    // "invalid UTF-8: the byte 0xFF", or the character quoted and "(U+20AC) has no code page 437
    // byte", as UTF-8.
    std::string text;
    std::size_t at;  // the size `out` had when it was met
  };

  // Converts the next piece of the text and appends it to `out`; `last` marks the final piece.
  // A character that cannot be converted is left out. Returns the problems of this piece that
  // are kept, in the order of the text.
  std::vector<Problem> Convert(std::string_view piece, bool last, std::string& out);

  // The problems met so far, kept or not.
  std::uint64_t problem_count() const { return problem_count_; }

 private:
  std::string held_;  // the cut end of the piece before
  bool at_start_ = true;
  std::uint64_t line_ = 1;
  std::uint64_t column_ = 1;
  std::uint64_t kept_;
  std::uint64_t problem_count_ = 0;
};

// Code page 437 to UTF-8, taken in pieces of any size: CR LF and a lone CR become LF (a CR that
// the end of a piece cuts waits for the next piece), every other byte its character
// (Cp437ToUnicode). Converting a text whose lines all end in CR LF and converting the result
// back with Utf8ToCp437 gives the same bytes.
class Cp437ToUtf8 {
 public:
  // Converts the next piece and appends it to `out`; `last` marks the final piece.
  void Convert(std::string_view piece, bool last, std::string& out);

 private:
  bool cr_held_ = false;  // the piece before ended in a CR
};

}  // namespace mivota
