/*
 * Splits a path at its last slash and writes a name so that it stays on one output line, quoted
 * only when some byte requires it.
 */
#include "textutil/path.h"

namespace mivota {

PathSplit SplitPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // Without a slash the name starts at 0 and the directory is empty; "a/b.txt" has its slash at 1,
  // so the name starts at 2.
  const std::size_t name_at = slash == std::string_view::npos ? 0 : slash + 1;
  return {path.substr(0, name_at), path.substr(name_at)};
}

namespace {

bool NeedsQuotes(unsigned char c) { return c < 0x20 || c == 0x7F || c == '"' || c == '\\'; }

}  // namespace

std::string QuotedName(std::string_view name) {
  bool quoted = false;
  for (const char c : name) quoted = quoted || NeedsQuotes(static_cast<unsigned char>(c));
  if (!quoted) return std::string(name);
  std::string out = "\"";
  for (const char byte : name) {
    const auto c = static_cast<unsigned char>(byte);
    if (!NeedsQuotes(c)) {
      out += byte;
      continue;
    }
    out += '\\';
    switch (c) {
      case '\a':
        out += 'a';
        break;
      case '\b':
        out += 'b';
        break;
      case '\t':
        out += 't';
        break;
      case '\n':
        out += 'n';
        break;
      case '\v':
        out += 'v';
        break;
      case '\f':
        out += 'f';
        break;
      case '\r':
        out += 'r';
        break;
      case '"':
      case '\\':
        out += byte;
        break;
      default:
        // Three digits are written even for small values, so a digit that follows in the name
        // cannot be read as part of the escape: 0x1B becomes \033.
        out += static_cast<char>('0' + (c >> 6));
        out += static_cast<char>('0' + ((c >> 3) & 7));
        out += static_cast<char>('0' + (c & 7));
        break;
    }
  }
  out += '"';
  return out;
}

}  // namespace mivota
