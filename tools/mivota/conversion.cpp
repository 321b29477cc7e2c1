#include "tools/mivota/conversion.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "textutil/cp437.h"

namespace mivota::tool {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A UTF-8 sequence has at most four bytes: one that begins this far before the end of a block
// that is not the last may need the next block.
constexpr std::size_t kLongestSequence = 4;

}  // namespace

void Utf8ToCp437::Convert(std::string_view block, bool last, std::string& out,
                          std::vector<ConversionProblem>& problems, std::uint64_t max_problems) {
  std::string_view text = block;
  if (!carried_.empty()) {
    carried_.append(block);
    text = carried_;
  }
  std::size_t pos = 0;
  if (at_start_) {
    if (!last && text.size() < kByteOrderMark.size()) {
      carried_.assign(text);
      return;
    }
    if (text.starts_with(kByteOrderMark)) pos = kByteOrderMark.size();
    at_start_ = false;
  }
  // Every sequence, and every CR with the byte after it, that begins before `end` lies wholly
  // within the text.
  const std::size_t end =
      last ? text.size() : text.size() - std::min(text.size(), kLongestSequence - 1);
  out.reserve(out.size() + text.size() + text.size() / 16);
  while (pos < end) {
    const std::size_t start = pos;
    const std::optional<char32_t> cp = DecodeUtf8(text, pos);
    if (!cp) {
      if (problem_count_++ < max_problems) {
        char text_of[64];
        std::snprintf(text_of, sizeof text_of, "invalid UTF-8: the byte 0x%02X",
                      static_cast<unsigned char>(text[pos]));
        problems.push_back({line_, column_, text_of});
      }
      ++pos;
      ++column_;
      continue;
    }
    if (*cp == '\r' || *cp == '\n') {
      if (*cp == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
      out += "\r\n";
      ++line_;
      column_ = 1;
      continue;
    }
    if (const std::optional<unsigned char> byte = UnicodeToCp437(*cp)) {
      out += static_cast<char>(*byte);
    } else if (problem_count_++ < max_problems) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*cp));
      std::string message = "'";
      message.append(text.substr(start, pos - start)).append("' (").append(code);
      message += ") has no code page 437 byte";
      problems.push_back({line_, column_, std::move(message)});
    }
    ++column_;
  }
  // What is left begins a sequence or a line end that the next block completes.
  std::string rest(text.substr(pos));
  carried_ = std::move(rest);
}

void Cp437ToUtf8::Convert(std::string_view block, bool last, std::string& out) {
  out.reserve(out.size() + block.size() + block.size() / 2);
  std::size_t i = 0;
  if (cr_carried_) {
    out += '\n';
    cr_carried_ = false;
    if (block.starts_with('\n')) i = 1;
  }
  for (; i < block.size(); ++i) {
    const auto c = static_cast<unsigned char>(block[i]);
    if (c == '\r') {
      if (i + 1 == block.size() && !last) {
        cr_carried_ = true;
      } else {
        if (i + 1 < block.size() && block[i + 1] == '\n') ++i;
        out += '\n';
      }
    } else {
      AppendUtf8(out, Cp437ToUnicode(c));
    }
  }
}

}  // namespace mivota::tool
