#include "fuzz/convert_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "textutil/cp437.h"
#include "tools/check/source_encoding.h"

namespace mivota::fuzz {
namespace {

using Problem = Utf8ToCp437::Problem;

// At most this many problems are kept; the others only counted.
constexpr std::uint64_t kKept = 64;

struct ToCp437Result {
  std::string bytes;
  std::vector<Problem> problems;
  std::uint64_t count = 0;
};

// The places at which `bytes` is cut into blocks: every few bytes, by a rule that the input
// picks, so that sequences and line ends fall across the edges.
std::vector<std::string_view> Blocks(std::string_view bytes) {
  std::vector<std::string_view> blocks;
  std::uint32_t state = 2166136261u;
  for (const char c : bytes.substr(0, 16))
    state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
  while (!bytes.empty()) {
    state = state * 1103515245u + 12345u;
    const std::size_t size = std::min<std::size_t>(bytes.size(), 1 + (state >> 16) % 7);
    blocks.push_back(bytes.substr(0, size));
    bytes.remove_prefix(size);
  }
  return blocks;
}

ToCp437Result ToCp437(const std::vector<std::string_view>& blocks) {
  Utf8ToCp437 converter(kKept);
  ToCp437Result result;
  const auto keep = [&](std::vector<Problem> problems) {
    for (Problem& p : problems) result.problems.push_back(std::move(p));
  };
  for (const std::string_view block : blocks) keep(converter.Convert(block, false, result.bytes));
  keep(converter.Convert({}, true, result.bytes));
  result.count = converter.problem_count();
  return result;
}

std::string ToUtf8(const std::vector<std::string_view>& blocks) {
  Cp437ToUtf8 converter;
  std::string out;
  for (const std::string_view block : blocks) converter.Convert(block, false, out);
  converter.Convert({}, true, out);
  return out;
}

// `text` with every line end (CR LF, a lone CR, a lone LF) made `line_end`.
std::string WithLineEnds(std::string_view text, std::string_view line_end) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += line_end;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The code page 437 bytes that `text` is made of, read with a table built from the other
// direction (each byte's character as UTF-8; UTF-8 is a prefix code), line ends made CR LF and a
// leading byte order mark dropped; nothing when a part of `text` is no such character.
std::optional<std::string> ReadAsCharacters(std::string_view text) {
  static const std::map<std::string, char> table = [] {
    std::map<std::string, char> made;
    for (int b = 0; b < 256; ++b) {
      std::string utf8;
      AppendUtf8(utf8, Cp437ToUnicode(static_cast<unsigned char>(b)));
      made[utf8] = static_cast<char>(b);
    }
    return made;
  }();
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) {
    bool found = false;
    for (std::size_t n = 1; n <= 4 && i + n <= text.size() && !found; ++n) {
      if (const auto it = table.find(std::string(text.substr(i, n))); it != table.end()) {
        bytes += it->second;
        i += n;
        found = true;
      }
    }
    if (!found) return std::nullopt;
  }
  return WithLineEnds(bytes, "\r\n");
}

bool SameProblems(const ToCp437Result& a, const ToCp437Result& b) {
  if (a.bytes != b.bytes || a.count != b.count || a.problems.size() != b.problems.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.problems.size(); ++i) {
    const Problem &x = a.problems[i], &y = b.problems[i];
    if (x.line != y.line || x.column != y.column || x.text != y.text || x.at != y.at) return false;
  }
  return true;
}

// The blocks one after the other, as a file read in pieces delivers them.
class BlockSource final : public ByteSource {
 public:
  explicit BlockSource(std::vector<std::string_view> blocks) : blocks_(std::move(blocks)) {}
  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    if (next_ == blocks_.size()) return 0;
    std::string_view& block = blocks_[next_];
    const std::size_t n = std::min(size, block.size());
    std::copy_n(block.data(), n, buffer);
    block.remove_prefix(n);
    if (block.empty()) ++next_;
    return n;
  }

 private:
  std::vector<std::string_view> blocks_;
  std::size_t next_ = 0;
};

// What a reading of the mivota commands (tools/check/source_encoding.h) gives of `blocks`, read to
// its end or to the first read that fails; nothing when it refuses to begin.
std::optional<std::string> Read(const std::vector<std::string_view>& blocks,
                                std::optional<tool::Encoding> encoding, bool& failed, bool& signs) {
  BlockSource raw(blocks);
  tool::SourceReading reading(raw, "S.TXT", encoding);
  if (reading.Begin()) return std::nullopt;
  std::string out;
  char buffer[5];
  failed = false;
  while (const std::optional<std::size_t> n = reading.Read(buffer, sizeof buffer)) {
    if (*n == 0) break;
    out.append(buffer, *n);
  }
  failed = reading.ConversionFinding().has_value();
  signs = reading.may_hold_utf8();
  return out;
}

// The commands' reading of a source agrees with the conversion and with the bytes: as UTF-8 it
// gives what Utf8ToCp437 gives, up to the first problem, where it fails; as code page 437 the
// bytes as they are, and its quick look for UTF-8 misses nothing that the finding finds.
std::string CheckReading(std::string_view bytes, const std::vector<std::string_view>& cut,
                         const ToCp437Result& converted) {
  const bool declares = tool::FindDeclarations(bytes.substr(0, 64 * 1024)).coding.has_value();
  bool failed = false, signs = false;
  if (const std::optional<std::string> read = Read(cut, tool::Encoding::kUtf8, failed, signs)) {
    if (failed != (converted.count != 0)) return "read as UTF-8: fails otherwise than converting";
    const std::string expected = converted.count == 0
                                     ? converted.bytes
                                     : converted.bytes.substr(0, converted.problems[0].at);
    if (*read != expected) return "read as UTF-8: other bytes than converting gives";
  } else if (!declares) {
    return "read as UTF-8: refused without a declaration";
  }
  if (const std::optional<std::string> read = Read(cut, std::nullopt, failed, signs)) {
    // A source that declares its encoding is read as it declares, not as code page 437.
    if (declares) return "";
    if (*read != bytes) return "read as code page 437: other bytes than the source's";
    if (tool::FirstEncodingFinding("S.TXT", bytes) && !signs) {
      return "read as code page 437: the look for UTF-8 missed what the check finds";
    }
  } else if (!declares) {
    return "read as code page 437: refused without a declaration";
  }
  return "";
}

}  // namespace

std::string CheckConvert(std::string_view bytes) {
  const std::vector<std::string_view> whole = {bytes};
  const std::vector<std::string_view> cut = Blocks(bytes);

  // Code page 437 to UTF-8, and back.
  const std::string utf8 = ToUtf8(whole);
  if (ToUtf8(cut) != utf8) return "to UTF-8: blocks give other bytes than one piece";
  const ToCp437Result back = ToCp437({utf8});
  if (back.count != 0) return "the UTF-8 of code page 437 does not convert back";
  if (back.bytes != WithLineEnds(bytes, "\r\n")) {
    return "code page 437 to UTF-8 and back does not give the bytes, line ends made CR LF";
  }

  // UTF-8 to code page 437.
  const ToCp437Result one = ToCp437(whole);
  if (!SameProblems(ToCp437(cut), one)) return "to code page 437: blocks give another outcome";
  const std::optional<std::string> characters = ReadAsCharacters(bytes);
  if (characters.has_value() != (one.count == 0)) {
    return one.count == 0 ? "an input that is no code page 437 text converts"
                          : "code page 437 text as UTF-8 is refused";
  }
  if (characters && one.bytes != *characters) return "converted to other bytes than it says";
  if (one.problems.size() != std::min(one.count, kKept)) return "other problems kept than met";
  std::uint64_t lines = 1;
  for (const char c : WithLineEnds(bytes, "\n")) lines += c == '\n';
  for (const Problem& p : one.problems) {
    if (p.line < 1 || p.line > lines || p.column < 1 || p.column > bytes.size()) {
      return "a problem at " + std::to_string(p.line) + ":" + std::to_string(p.column) +
             " outside the input";
    }
  }
  return CheckReading(bytes, cut, one);
}

}  // namespace mivota::fuzz
