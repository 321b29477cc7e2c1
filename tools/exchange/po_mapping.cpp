/*
 * Converts between language sources in code page 437 and the UTF-8 strings, names and header
 * fields of PO files, in both directions. A part travels as a msgctxt, and its parser accepts just
 * the spelling its writer produces, so a name has one form and survives the round trip. Texts go
 * out with line breaks and control bytes made readable, and header fields travel as escaped
 * comment lines. The functions keep no state between calls. Input that does not fit gives an empty
 * optional, and the conversion to code page 437 adds a reason.
 */
#include "tools/exchange/po_mapping.h"

#include <cstdio>

#include "langdata/layout.h"
#include "source/keywords.h"
#include "textutil/cp437.h"
#include "tools/dump/source_writer.h"
#include "tools/exchange/iso639.h"

namespace mivota::exchange {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number without a leading zero and of at most `digits` digits, the whole of `text`.
std::optional<std::size_t> Number(std::string_view text, std::size_t digits) {
  // The length limit also keeps the sum below from overflowing. "0" itself fails here, so a caller
  // for which zero is valid has to test for it first.
  if (text.empty() || text.size() > digits || text[0] == '0') return std::nullopt;
  std::size_t value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

// Control bytes (but the tab) as "^" and the capital 0x40 above them, 0x7F as "^?": a comment
// shows them and holds no raw one.
std::string ShownControls(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Adding 0x40 turns 0x0D into 'M', so a CR shows as "^M". For 0x7F the sum would be 0xBF,
    // outside ASCII, hence its own case.
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
      out += '^';
      out += byte == 0x7F ? '?' : static_cast<char>(byte + 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string ContextOf(const PartName& name) {
  std::string context = workflow::TagText(name.tag);
  // The first key line gets no number and the later ones count from 2: key 1 of string 12 gives
  // "12+2".
  if (name.tag.kind == workflow::Tag::Kind::kKey && name.key > 0) {
    context += std::to_string(name.key + 1);
  }
  return context;
}

std::optional<PartName> ParseContext(std::string_view msgctxt) {
  for (const KeywordInfo& info : kKeywords) {
    if (msgctxt == info.tag) return PartName{{workflow::Tag::Kind::kKeyword, 0, info.keyword}};
  }
  // For "12+2", `end` is 2, the number is 12 and `rest` is "2", which comes back as key 1.
  const std::size_t end = msgctxt.find_first_of(":+");
  if (end == std::string_view::npos) return std::nullopt;
  const std::optional<std::size_t> number = Number(msgctxt.substr(0, end), 3);
  if (!number || *number > static_cast<std::size_t>(kMaxStringNumber)) return std::nullopt;
  const auto string_number = static_cast<std::uint16_t>(*number);
  const std::string_view rest = msgctxt.substr(end + 1);
  if (msgctxt[end] == ':') {
    if (!rest.empty()) return std::nullopt;
    return PartName{{workflow::Tag::Kind::kText, string_number}};
  }
  if (rest.empty()) return PartName{{workflow::Tag::Kind::kKey, string_number}};
  // A text holds at most 255 bytes, and each key line takes one at least.
  const std::optional<std::size_t> place = Number(rest, 3);
  // "12+1" is refused because ContextOf writes the first key line as "12+"; taking both would give
  // one part two names.
  if (!place || *place < 2 || *place > 255) return std::nullopt;
  return PartName{{workflow::Tag::Kind::kKey, string_number}, *place - 1};
}

std::string EmptyPart::Text() const {
  // The enumerator's value is written as a character, so the values of MarkKind are part of the
  // format, and Parse casts the character straight back.
  return ContextOf(name) + static_cast<char>(state) + std::to_string(lines);
}

std::optional<EmptyPart> EmptyPart::Parse(std::string_view text) {
  // "7+2?0" splits at the '?' into the context "7+2" and the digits "0".
  const std::size_t mark = text.find_last_of("=?");
  if (mark == std::string_view::npos) return std::nullopt;
  const std::string_view digits = text.substr(mark + 1);
  // Number refuses a leading zero, so a part of no lines needs this case; "00" and "01" stay
  // invalid.
  std::optional<std::size_t> lines =
      digits == "0" ? std::optional<std::size_t>(0) : Number(digits, 5);
  const std::optional<PartName> name = ParseContext(text.substr(0, mark));
  if (!lines || !name) return std::nullopt;
  return EmptyPart{*name, static_cast<workflow::MarkKind>(text[mark]), *lines};
}

std::optional<PoLanguage> FromLanguageField(std::string_view language) {
  std::size_t letters = 0;
  std::string code;
  for (; letters < language.size(); ++letters) {
    const char c = language[letters];
    if (c >= 'A' && c <= 'Z') {
      code += static_cast<char>(c + 32);
    } else if (c >= 'a' && c <= 'z') {
      code += c;
    } else {
      break;
    }
  }
  const std::string_view dropped = language.substr(letters);
  // What follows the letters has to begin with '_', '.' or '@': "de_DE" drops "_DE", while "fr-CA"
  // gives nothing.
  if (!dropped.empty() && dropped.find_first_of("_.@") != 0) return std::nullopt;
  if (code.size() == 2) {
    // An entry of the table takes six characters: two letters, three letters and a separator. The
    // bound of five lets the last entry go without a separator.
    for (std::size_t at = 0; at + 5 <= kIso639Codes.size(); at += 6) {
      if (kIso639Codes.substr(at, 2) == code) {
        return PoLanguage{code, std::string(kIso639Codes.substr(at + 2, 3)), std::string(dropped)};
      }
    }
    return std::nullopt;
  }
  if (code.size() != 3) return std::nullopt;
  return PoLanguage{code, code, std::string(dropped)};
}

bool IsMadeField(std::string_view name) {
  for (const std::string_view made : {"Project-Id-Version", "Language", "MIME-Version",
                                      "Content-Type", "Content-Transfer-Encoding"}) {
    if (name == made) return true;
  }
  return name.starts_with("X-Mivota-");
}

std::string KeptFieldLine(std::string_view name, std::string_view value) {
  std::string line(kKeptFieldComment);
  const std::string field = std::string(name) + ": " + std::string(value);
  for (std::size_t pos = 0; pos < field.size();) {
    const std::size_t start = pos;
    const std::optional<char32_t> cp = DecodeUtf8(field, pos);
    if (!cp) {
      // Steps exactly one byte from where the character began, so the loop moves on and resumes at
      // the next byte after a bad one.
      pos = start + 1;
      line += "\\uFFFD";
      continue;
    }
    const std::optional<unsigned char> byte = UnicodeToCp437(*cp);
    char escape[16];
    if (*cp == '\\') {
      line += "\\\\";
    } else if (byte && (*byte >= 0x20 || *byte == '\t') && *byte != 0x7F) {
      line += static_cast<char>(*byte);
    } else if (*cp < 0x20 || *cp == 0x7F) {
      line += ShownControls(std::string(1, static_cast<char>(*cp)));
    } else {
      // This also takes a character whose code page 437 byte is a control byte: writing that byte
      // would put a raw control into the comment line.
      std::snprintf(escape, sizeof escape, *cp > 0xFFFF ? "\\U%08X" : "\\u%04X",
                    static_cast<unsigned>(*cp));
      line += escape;
    }
  }
  return line;
}

std::optional<std::pair<std::string, std::string>> ParseKeptFieldLine(std::string_view line) {
  if (!line.starts_with(kKeptFieldComment)) return std::nullopt;
  const std::string_view field = line.substr(kKeptFieldComment.size());
  std::string utf8;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c == '\\' && i + 1 < field.size()) {
      const char kind = field[i + 1];
      const std::size_t digits = kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
      if (kind == '\\') {
        utf8 += '\\';
        ++i;
        continue;
      }
      // A backslash that starts no complete escape falls through to the end of the loop and stands
      // for itself.
      if (digits != 0 && i + 2 + digits <= field.size()) {
        const std::string hex(field.substr(i + 2, digits));
        // Checked before std::stoul, which would also accept a sign or a "0x" prefix, and throws
        // when it finds no digits.
        if (hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
          AppendUtf8(utf8, static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
          i += 1 + digits;
          continue;
        }
      }
    }
    AppendUtf8(utf8, Cp437ToUnicode(static_cast<unsigned char>(c)));
  }
  const std::size_t colon = utf8.find(": ");
  // The name ends at the first ": ". An empty name is refused, an empty value is not.
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  return std::pair(utf8.substr(0, colon), utf8.substr(colon + 2));
}

std::string LanguageField(std::string_view langid) {
  std::string letters;
  for (const char c : langid) {
    if (c >= 'A' && c <= 'Z') {
      letters += static_cast<char>(c + 32);
    } else if (c >= 'a' && c <= 'z') {
      letters += c;
    } else {
      return "und";
    }
  }
  if (letters.empty()) return "und";
  // Looks the table up in the opposite direction to FromLanguageField. The length test in the
  // condition skips the search for anything but three letters, so "FR" simply becomes "fr".
  for (std::size_t at = 0; letters.size() == 3 && at + 5 <= kIso639Codes.size(); at += 6) {
    if (kIso639Codes.substr(at + 2, 3) == letters) return std::string(kIso639Codes.substr(at, 2));
  }
  return letters;
}

std::string ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 4);
  for (const char c : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

// All or nothing: the first character that fails ends the conversion, and `problem` is written
// only then.
std::optional<std::string> ToCp437(std::string_view utf8, std::string& problem) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t start = pos;
    const std::optional<char32_t> cp = DecodeUtf8(utf8, pos);
    if (!cp) {
      char text[48];
      std::snprintf(text, sizeof text, "invalid UTF-8: the byte 0x%02X",
                    static_cast<unsigned char>(utf8[pos]));
      problem = text;
      return std::nullopt;
    }
    const std::optional<unsigned char> byte = UnicodeToCp437(*cp);
    if (!byte) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*cp));
      // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) of a chain.
      std::string message;
      message += '\'';
      message += utf8.substr(start, pos - start);
      message += "' (";
      message += code;
      message += ") has no code page 437 byte";
      problem = std::move(message);
      return std::nullopt;
    }
    out += static_cast<char>(*byte);
  }
  return out;
}

std::string CommentToPo(std::string_view line) {
  // The line has to hold at least its ";", since substr(1) throws on an empty view.
  std::string_view text = line.substr(1);
  // Just one space is dropped, so deeper indentation of a comment survives.
  if (text.starts_with(' ')) text.remove_prefix(1);
  std::string comment = ToUtf8(ShownControls(text));
  if (comment.ends_with('\\')) comment += ' ';
  return comment;
}

std::string CommentLine(std::string_view text) {
  if (text.empty()) return ";";
  std::string line = "; ";
  line += ShownControls(text);
  return line;
}

std::string PoText(std::string_view meaning) {
  // Each piece between two CR LF is written as it is before a CR, which is how the bytes before
  // a line break are written in canonical form.
  std::string text;
  for (std::size_t start = 0;;) {
    const std::size_t pair = meaning.find("\r\n", start);
    if (pair == std::string_view::npos) {
      text += dump::EncodeText(meaning.substr(start));
      break;
    }
    // The CR is added back so that EncodeText sees what really follows the piece, then its two
    // characters are cut off: "a" is encoded as "a^M" and kept as "a".
    std::string piece = dump::EncodeText(std::string(meaning.substr(start, pair - start)) + '\r');
    piece.resize(piece.size() - 2);  // the "^M" of the CR
    text += piece;
    text += '\n';
    start = pair + 2;
  }
  return ToUtf8(text);
}

// In a string of PoText an LF can only come from a CR LF, as a lone one is already "^J", so this
// replacement loses nothing.
std::string EscapedBreaks(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += "^M^J";
    } else {
      out += c;
    }
  }
  return out;
}

bool BreaksAgree(std::string_view msgid, std::string_view msgstr) {
  return msgstr.empty() || (msgid.starts_with('\n') == msgstr.starts_with('\n') &&
                            msgid.ends_with('\n') == msgstr.ends_with('\n'));
}

std::string LineBreaks(std::string_view text, std::string_view line_break) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An LF after a CR is copied as it is; otherwise "\r\n" with a CR LF as `line_break` would
    // become "\r\r\n".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      out += line_break;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace mivota::exchange
