/*
 * Converts texts between code page 437 and UTF-8 and makes code page bytes fit to show in
 * messages. One table of the upper 128 bytes serves both directions, by index one way and by
 * search the other. Both Convert methods take a text in pieces and keep a cut end in their object,
 * so one object must get the pieces of one text in order, the final one with `last` set.
 */
#include "textutil/cp437.h"

#include <array>
#include <cstdio>

namespace mivota {
namespace {

// Indexed by the byte less 0x80: 0x9B is entry 0x1B, U+00A2. No character stands here twice, so
// the search in UnicodeToCp437 finds the one byte that gives it.
constexpr std::array<char16_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// The glyphs of 0x00 to 0x1F; 0x00 shows as a blank.
constexpr std::array<char16_t, 32> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
};

}  // namespace

char32_t Cp437ToUnicode(unsigned char c) { return c < 0x80 ? c : kHigh[c - 0x80]; }

char32_t Cp437Glyph(unsigned char c) {
  if (c < 0x20) return kControlGlyphs[c];
  if (c == 0x7F) return 0x2302;
  return Cp437ToUnicode(c);
}

// Reverses Cp437ToUnicode but not Cp437Glyph: U+263A, the glyph of 0x01, yields nothing.
std::optional<unsigned char> UnicodeToCp437(char32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  // 128 entries: a search is fast enough for the converter and needs no second table to keep.
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == cp) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

// `pos` must be below `text.size()`, as the lead byte is read unchecked. The lead gives the length
// and the top bits, and each further byte adds six: E2 82 AC goes 0x2, 0x82, 0x20AC.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  std::size_t size;
  char32_t cp;
  char32_t min;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // Leads 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    size = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - pos < size) return std::nullopt;
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return std::nullopt;
    cp = cp << 6 | (byte(pos + i) & 0x3F);
  }
  // `min` catches longer overlong forms: E0 80 80 yields 0, below 0x800. F4 90 80 80 yields
  // 0x110000 and fails the upper bound.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  pos += size;
  return cp;
}

// The lead byte carries the length and the top bits, the others six bits each: U+00E9 becomes C3
// A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Whether `rest`, the end of a piece shorter than any sequence, may be completed by the next
// piece: a CR whose LF may follow, or the start of a sequence that only its end cuts short.
bool MayContinue(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  if (lead == '\r') return rest.size() == 1;
  const std::size_t size = lead >= 0xC2 && lead <= 0xDF   ? 2
                           : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                          : 1;
  // A byte that can begin no longer sequence has size 1 and so is never held. E2 82 is held, since
  // 3 exceeds 2; E2 41 is refused below because 0x41 continues nothing.
  if (size <= rest.size()) return false;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return false;
  }
  return true;
}

}  // namespace

std::vector<Utf8ToCp437::Problem> Utf8ToCp437::Convert(std::string_view piece, bool last,
                                                       std::string& out) {
  std::string joined;
  std::string_view text = piece;
  // At most three bytes are held, so joining them to the piece lets the loop see the cut character
  // or CR LF whole.
  if (!held_.empty()) {
    joined.assign(held_).append(piece);
    held_.clear();
    text = joined;
  }
  std::vector<Problem> problems;
  std::size_t pos = 0;
  if (at_start_) {
    // A first piece of EF BB may be a cut byte order mark and waits. An empty one matches too,
    // which leaves at_start_ set for the piece that really begins the text.
    if (!last && text.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(text)) {
      held_.assign(text);
      return problems;
    }
    at_start_ = false;
    if (text.starts_with(kByteOrderMark)) pos = kByteOrderMark.size();
  }
  out.reserve(out.size() + text.size() + text.size() / 16);
  while (pos < text.size()) {
    // Four bytes hold any sequence, so only a shorter end can be cut. In the last piece nothing
    // waits: a cut sequence becomes a problem and a final CR a line end.
    if (!last && text.size() - pos < 4 && MayContinue(text.substr(pos))) {
      held_.assign(text.substr(pos));
      break;
    }
    const std::size_t start = pos;
    const std::optional<char32_t> cp = DecodeUtf8(text, pos);
    if (!cp) {
      // The count goes up whether or not the problem is kept, so problem_count() covers the whole
      // text.
      if (problem_count_++ < kept_) {
        char text_of[64];
        std::snprintf(text_of, sizeof text_of, "invalid UTF-8: the byte 0x%02X",
                      static_cast<unsigned char>(text[pos]));
        problems.push_back({line_, column_, text_of, out.size()});
      }
      // DecodeUtf8 left `pos` in place, so decoding resumes one byte on: E2 82 41 gives two
      // problems and then the letter A.
      ++pos;
      ++column_;
      continue;
    }
    if (*cp == '\r' || *cp == '\n') {
      // `pos` is already past the CR; taking the LF with it makes the pair count as one line.
      if (*cp == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
      out += "\r\n";
      ++line_;
      column_ = 1;
      continue;
    }
    if (const std::optional<unsigned char> byte = UnicodeToCp437(*cp)) {
      out += static_cast<char>(*byte);
    } else if (problem_count_++ < kept_) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*cp));
      std::string message = "'";
      message.append(text.substr(start, pos - start)).append("' (").append(code);
      message += ") has no code page 437 byte";
      problems.push_back({line_, column_, std::move(message), out.size()});
    }
    ++column_;
  }
  return problems;
}

void Cp437ToUtf8::Convert(std::string_view piece, bool last, std::string& out) {
  out.reserve(out.size() + piece.size() + piece.size() / 2);
  std::size_t i = 0;
  // The held CR has written nothing yet. After "a\r", the piece "\nb" adds one LF and starts at
  // "b"; an empty last piece still gets the LF out.
  if (cr_held_) {
    out += '\n';
    cr_held_ = false;
    if (piece.starts_with('\n')) i = 1;
  }
  for (; i < piece.size(); ++i) {
    const auto c = static_cast<unsigned char>(piece[i]);
    if (c != '\r') {
      AppendUtf8(out, Cp437ToUnicode(c));
    } else if (i + 1 == piece.size() && !last) {
      cr_held_ = true;
    } else {
      if (i + 1 < piece.size() && piece[i + 1] == '\n') ++i;
      out += '\n';
    }
  }
}

std::string Shown(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // CR and LF become glyphs as well, so the result stays on one line: 0x0A shows as U+25D9.
    AppendUtf8(out, byte == '\t' ? U'\t' : Cp437Glyph(byte));
  }
  return out;
}

std::string QuotedText(std::string_view bytes) {
  std::string quoted = "'";
  quoted += Shown(bytes);
  quoted += '\'';
  return quoted;
}

}  // namespace mivota
