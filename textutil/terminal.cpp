/*
 * Copies text byte by byte, replacing what a terminal would act on with something visible: a
 * question mark on single-byte terminals, code page 437 glyphs in UTF-8 on the others.
 */
#include "textutil/terminal.h"

#include "textutil/cp437.h"

namespace mivota {
namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool IsC1Control(unsigned char c) { return c >= 0x80 && c <= 0x9F; }

}  // namespace

void AppendForTerminal(std::string& out, std::string_view bytes, TerminalText text,
                       TerminalKind kind) {
  if (kind == TerminalKind::kOther) {
    for (const char byte : bytes) {
      const auto c = static_cast<unsigned char>(byte);
      out += IsControl(c) || IsC1Control(c) ? '?' : byte;
    }
    return;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (text == TerminalText::kCp437 || IsControl(c)) {
      AppendUtf8(out, Cp437Glyph(c));
    } else if (c == 0xC2 && i + 1 < bytes.size() &&
               IsC1Control(static_cast<unsigned char>(bytes[i + 1]))) {
      // The pair 0xC2 0x9B becomes two glyphs; ++i consumes its second byte, which the next pass
      // would otherwise append raw.
      AppendUtf8(out, Cp437Glyph(c));
      AppendUtf8(out, Cp437Glyph(static_cast<unsigned char>(bytes[++i])));
    } else {
      out += bytes[i];
    }
  }
}

}  // namespace mivota
