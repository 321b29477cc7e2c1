// What a terminal is shown of every byte, for both kinds of terminal: no control byte, C0 or C1,
// ever reaches it, and every other byte is shown as it is (or, for code page 437 text on a UTF-8
// terminal, as its character).
#include "textutil/terminal.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "textutil/cp437.h"

namespace mivota {
namespace {

std::string Rendered(std::string_view bytes, TerminalText text, TerminalKind kind) {
  std::string out;
  AppendForTerminal(out, bytes, text, kind);
  return out;
}

std::string Glyph(unsigned char c) {
  std::string out;
  AppendUtf8(out, Cp437Glyph(c));
  return out;
}

std::string Hex(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(c));
    out += hex;
  }
  return out;
}

// A control that a terminal acts on: C0, DEL, and C1 as a single byte or in UTF-8.
bool HoldsControl(std::string_view shown, TerminalKind kind) {
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<unsigned char>(shown[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (kind == TerminalKind::kOther && c >= 0x80 && c <= 0x9F) return true;
    if (kind == TerminalKind::kUtf8 && c == 0xC2 && i + 1 < shown.size() &&
        static_cast<unsigned char>(shown[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(shown[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

TEST(TerminalRendering, ShowsEveryByteWithoutAControl) {
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    const std::string byte(1, static_cast<char>(c));
    SCOPED_TRACE("byte " + Hex(byte));
    const bool c0 = c < 0x20 || c == 0x7F;
    const bool c1 = c >= 0x80 && c <= 0x9F;

    // A terminal that takes single bytes: C0, DEL and C1 become "?", whatever the text is.
    for (const TerminalText text : {TerminalText::kBytes, TerminalText::kCp437}) {
      const std::string shown = Rendered(byte, text, TerminalKind::kOther);
      EXPECT_EQ(shown, c0 || c1 ? "?" : byte) << Hex(shown);
      EXPECT_FALSE(HoldsControl(shown, TerminalKind::kOther)) << Hex(shown);
    }

    // A UTF-8 terminal: code page 437 text as its characters; in names and UTF-8 text a control
    // byte as its glyph, any other byte as it is, and a C1 control in UTF-8 (0xC2 and 0x80 to
    // 0x9F) as the glyphs of both bytes.
    const std::string cp437 = Rendered(byte, TerminalText::kCp437, TerminalKind::kUtf8);
    EXPECT_EQ(cp437, Glyph(c)) << Hex(cp437);
    EXPECT_FALSE(HoldsControl(cp437, TerminalKind::kUtf8)) << Hex(cp437);
    const std::string alone = Rendered(byte, TerminalText::kBytes, TerminalKind::kUtf8);
    EXPECT_EQ(alone, c0 ? Glyph(c) : byte) << Hex(alone);
    const std::string pair = Rendered("\xC2" + byte, TerminalText::kBytes, TerminalKind::kUtf8);
    EXPECT_EQ(pair, c1 ? Glyph(0xC2) + Glyph(c) : "\xC2" + alone) << Hex(pair);
    EXPECT_FALSE(HoldsControl(pair, TerminalKind::kUtf8)) << Hex(pair);
  }
}

}  // namespace
}  // namespace mivota
