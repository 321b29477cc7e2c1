/*
 * Settles whether a language source is code page 437 or UTF-8, hands its bytes on as code page
 * 437, and puts such bytes back into a stored form. SourceReading::Begin reads ahead for the
 * declarations on the first two lines and fixes the encoding, so it must have succeeded before the
 * first Read. Read then gives the bytes read ahead, followed by the rest, through Cp437FromUtf8
 * when the source is UTF-8. Where code page 437 was only assumed, the same bytes pass Utf8Signs,
 * whose quick answer tells whether the line by line search of EncodingFindings is worth running.
 */
#include "tools/check/source_encoding.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "source/line_scanner.h"
#include "textutil/path.h"

namespace mivota::tool {
namespace {

// The first lines are looked for within this many bytes: a declaration stands on a short line.
constexpr std::size_t kHeadLimit = 64 * 1024;

// What the reports of a source that looks like UTF-8 say to do.
constexpr std::string_view kReadAsUtf8 =
    "read the file as UTF-8 with --encoding utf-8 or a '; coding: utf-8' line, or convert it "
    "with 'mivota convert --to-cp437'";

// The cast matters: tolower is undefined for negative values other than EOF, and a char above 0x7F
// may be negative.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The lines of `head` that are whole (ended by LF, CR LF or a lone CR followed by more), at most
// `count`, without their line ends.
std::vector<std::string_view> FirstLines(std::string_view head, std::size_t count) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < head.size() && lines.size() < count; ++i) {
    if (head[i] != '\n' && head[i] != '\r') continue;
    lines.push_back(head.substr(start, i - start));
    if (head[i] == '\r' && i + 1 < head.size() && head[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // What follows the last line end counts as a line too, so a declaration on a final line without
  // a line end is found.
  if (lines.size() < count && start < head.size()) lines.push_back(head.substr(start));
  return lines;
}

// The number of line ends in `head` that are certain: a CR at its very end may have its LF still
// to come.
std::size_t LineEnds(std::string_view head) {
  // A CR LF counts once. "a" CR LF "b" CR gives 1, and one byte more, whatever it is, makes it 2.
  std::size_t ends = 0;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\n') {
      ++ends;
    } else if (head[i] == '\r' && i + 1 < head.size()) {
      if (head[i + 1] == '\n') ++i;
      ++ends;
    }
  }
  return ends;
}

// The encoding that `line` declares, as "^;.*coding[:=] *([-A-Za-z0-9]+)" finds it (the ".*" as
// long as it can be), and where its name begins.
std::optional<std::pair<std::string_view, std::size_t>> CodingDeclaredBy(std::string_view line) {
  if (!line.starts_with(';')) return std::nullopt;
  const auto is_name = [](char c) {
    return c == '-' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  };
  constexpr std::string_view kWord = "coding";
  // Tries the last "coding" first and moves left while no ':' or '=' with a name follows, which
  // matches as the greedy ".*" would. In "; coding: utf-8" the word is at 2 and the name starts at
  // 10, so the result is "utf-8" with offset 10.
  for (std::size_t at = line.rfind(kWord); at != std::string_view::npos && at >= 1;
       at = at == 1 ? std::string_view::npos : line.rfind(kWord, at - 1)) {
    std::size_t i = at + kWord.size();
    if (i >= line.size() || (line[i] != ':' && line[i] != '=')) continue;
    ++i;
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t end = i;
    while (end < line.size() && is_name(line[end])) ++end;
    if (end > i) return std::pair(line.substr(i, end - i), i);
  }
  return std::nullopt;
}

// The base that `line` declares, "; base: PATH" with spaces and tabs around PATH left out, and
// where it begins.
std::optional<std::pair<std::string_view, std::size_t>> BaseDeclaredBy(std::string_view line) {
  constexpr std::string_view kBlank = " \t";
  if (!line.starts_with(';')) return std::nullopt;
  // Only blanks may stand between ';' and "base:", so a comment that merely mentions a base is not
  // taken. "; base: ENGLISH.TXT" gives offset 8.
  std::size_t i = line.find_first_not_of(kBlank, 1);
  if (i == std::string_view::npos || !line.substr(i).starts_with("base:")) return std::nullopt;
  i = line.find_first_not_of(kBlank, i + 5);
  if (i == std::string_view::npos) return std::nullopt;
  const std::size_t end = line.find_last_not_of(kBlank) + 1;
  return std::pair(line.substr(i, end - i), i);
}

}  // namespace

std::optional<Encoding> EncodingNamed(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "cp437" || lower == "ibm437" || lower == "437" || lower == "cp-437") {
    return Encoding::kCp437;
  }
  if (lower == "utf-8" || lower == "utf8") return Encoding::kUtf8;
  return std::nullopt;
}

std::string_view EncodingName(Encoding encoding) {
  return encoding == Encoding::kUtf8 ? "utf-8" : "cp437";
}

bool IsDeclarationLine(std::string_view line) {
  return CodingDeclaredBy(line) || BaseDeclaredBy(line);
}

Declarations FindDeclarations(std::string_view head) {
  if (head.starts_with(kByteOrderMark)) head.remove_prefix(kByteOrderMark.size());
  Declarations found;
  const std::vector<std::string_view> lines = FirstLines(head, 2);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A line that declares a coding is not searched for a base, so one line gives at most one
    // declaration.
    if (const auto coding = CodingDeclaredBy(lines[i])) {
      if (!found.coding) found.coding = {std::string(coding->first), i + 1, coding->second + 1};
    } else if (const auto base = BaseDeclaredBy(lines[i])) {
      if (!found.base) found.base = {std::string(base->first), i + 1, base->second + 1};
    }
  }
  return found;
}

// The head of the source, then the rest of it.
class SourceReading::Replay final : public ByteSource {
 public:
  Replay(const std::string& head, ByteSource& raw) : head_(head), raw_(raw) {}
  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    // The head and fresh bytes are never joined in one read, so the last piece of the head may be
    // shorter than `size` without being the end.
    if (taken_ == head_.size()) return raw_.Read(buffer, size);
    const std::size_t n = std::min(size, head_.size() - taken_);
    std::copy_n(head_.data() + taken_, n, buffer);
    taken_ += n;
    return n;
  }

 private:
  // Borrowed, not copied: nothing may be appended to the head once Begin has made the Replay.
  const std::string& head_;
  ByteSource& raw_;
  std::size_t taken_ = 0;
};

SourceReading::SourceReading(ByteSource& raw, std::string path, std::optional<Encoding> option,
                             Encoding fallback)
    : raw_(raw), path_(std::move(path)), option_(option), fallback_(fallback) {}

// Defined here because deleting replay_ needs the complete Replay, which the header only declares.
SourceReading::~SourceReading() = default;

std::optional<Finding> SourceReading::Begin() {
  char block[4096];
  // Stops at two certain line ends, the end of the source or the limit, which the last block may
  // overshoot by up to 4095 bytes. What was read stays in head_ for the Replay, so `raw_` need not
  // be able to go back.
  while (head_.size() < kHeadLimit && LineEnds(head_) < 2) {
    const std::optional<std::size_t> n = raw_.Read(block, sizeof block);
    if (!n) {
      read_failed_ = true;
      return Finding{FindingCode::kReadError, path_, 0, 0, {}, {}};
    }
    if (*n == 0) break;
    head_.append(block, *n);
  }
  replay_ = std::make_unique<Replay>(head_, raw_);
  declarations_ = FindDeclarations(head_);

  std::optional<Encoding> declared;
  if (const std::optional<Declaration>& coding = declarations_.coding) {
    const auto fault = [&](std::string text) {
      const std::vector<std::string_view> lines = FirstLines(head_, 2);
      return Finding{FindingCode::kEncoding, path_,           coding->line,
                     coding->column,         std::move(text), std::string(lines[coding->line - 1])};
    };
    declared = EncodingNamed(coding->value);
    if (!declared) {
      return fault("the file declares the encoding " + QuotedText(coding->value) +
                   ", which mivota does not read (cp437 or utf-8)");
    }
    if (option_ && *option_ != *declared) {
      return fault("the file declares the encoding " + std::string(EncodingName(*declared)) +
                   ", and --encoding says " + std::string(EncodingName(*option_)));
    }
  }
  // An option and a declaration are known to agree here, so their order does not matter. The
  // fallback does not count as stated, which leaves the look for UTF-8 on in Read.
  form_.encoding = option_.value_or(declared.value_or(fallback_));
  stated_ = option_ || declared;
  if (form_.encoding == Encoding::kUtf8) {
    form_.bom = std::string_view(head_).starts_with(kByteOrderMark);
    const std::size_t end = head_.find_first_of("\r\n");
    // The first line end decides for the whole source: a CR there, alone or before an LF, means CR
    // LF, and so does having no line end at all.
    form_.crlf = end == std::string::npos || head_[end] == '\r';
    converted_ = std::make_unique<Cp437FromUtf8>(*replay_);
  }
  return std::nullopt;
}

std::optional<std::size_t> SourceReading::Read(char* buffer, std::size_t size) {
  if (converted_) return converted_->Read(buffer, size);
  const std::optional<std::size_t> n = replay_->Read(buffer, size);
  if (n && looking_ && !stated_) signs_.Look(std::string_view(buffer, *n));
  return n;
}

std::optional<Finding> SourceReading::ConversionFinding() const {
  // The problem is known once its block is converted, while good bytes before it may still wait to
  // be read, so this can answer before Read fails.
  if (!converted_ || !converted_->problem()) return std::nullopt;
  const Utf8ToCp437::Problem& problem = *converted_->problem();
  return Finding{FindingCode::kEncoding, path_, problem.line, problem.column, problem.text, {}};
}

std::vector<Finding> EncodingFindings(std::string_view path, std::uint64_t line,
                                      std::string_view raw) {
  std::vector<Finding> found;
  const auto add = [&](FindingCode code, std::uint64_t column, std::string text) {
    found.push_back({code, std::string(path), line, column, std::move(text), std::string(raw)});
  };
  std::size_t from = 0;
  if (line == 1 && raw.starts_with(kByteOrderMark)) {
    add(FindingCode::kUtf8Bom, 1,
        "UTF-8 byte order mark: mivotac reads code page 437, and these bytes become part of the "
        "first tag (" +
            std::string(kReadAsUtf8) + ")");
    // The mark is itself a UTF-8 character and would be reported again below as text.
    from = kByteOrderMark.size();
  }
  for (std::size_t i = from; i < raw.size(); ++i) {
    if (static_cast<unsigned char>(raw[i]) < 0x80) continue;
    std::size_t end = i;
    // A high byte that begins no valid sequence is passed over, and the search goes on at the next
    // byte. For an é stored as C3 A9 from offset 4, the finding is at column 5, and the break
    // leaves out later ones on the line.
    if (const auto cp = DecodeUtf8(raw, end)) {
      std::string utf8;
      AppendUtf8(utf8, *cp);
      add(FindingCode::kUtf8Text, i + 1,
          "the bytes of UTF-8 '" + utf8 + "': mivotac reads code page 437, where they are '" +
              Shown(raw.substr(i, end - i)) + "' (" + std::string(kReadAsUtf8) + ")");
      break;
    }
  }
  return found;
}

std::optional<Finding> FirstEncodingFinding(std::string_view path, std::string_view bytes) {
  Utf8Signs signs;
  signs.Look(bytes);
  if (!signs.found()) return std::nullopt;
  MemorySource source(bytes);
  return FirstEncodingFinding(path, source);
}

std::optional<Finding> FirstEncodingFinding(std::string_view path, ByteSource& bytes) {
  LineScanner scanner(bytes);
  Str255 line;
  while (scanner.Next(line) == LineScanner::Result::kLine) {
    std::vector<Finding> found = EncodingFindings(path, scanner.physical_line(), line.view());
    if (!found.empty()) return std::move(found.front());
  }
  return std::nullopt;
}

void Utf8Signs::Look(std::string_view block) {
  if (found() || block.empty()) return;
  // The sequence at `text[i]`, if one begins there that is whole.
  const auto found_at = [this](std::string_view text, std::size_t i, bool at_start) {
    // 80 to BF only continue a sequence, and C0 and C1 begin none in valid UTF-8, so C2 is the
    // lowest lead byte.
    if (static_cast<unsigned char>(text[i]) < 0xC2) return false;
    std::size_t end = i;
    if (!DecodeUtf8(text, end)) return false;
    first_ = text.substr(i, end - i);
    first_at_start_ = at_start && i == 0;
    held_.clear();
    return true;
  };
  // A sequence that begins in the bytes held from the block before: at most four bytes long, it
  // ends within the first three of this one.
  if (!held_.empty()) {
    // With EF as the first block and BB BF as the second, `joined` is EF BB BF, and the byte order
    // mark is found at the start of the source.
    const std::string joined = held_ + std::string(block.substr(0, 3));
    for (std::size_t i = 0; i < held_.size(); ++i) {
      if (found_at(joined, i, at_start_)) return;
    }
  }
  // at_start_ alone does not tell, as it stays true while all the bytes so far fit in held_; index
  // 0 of this block begins the source only if nothing is held.
  const bool block_at_start = at_start_ && held_.empty();
  const auto byte = [&block](std::size_t i) { return static_cast<unsigned char>(block[i]); };
  for (std::size_t i = 0; i < block.size(); ++i) {
    // Eight bytes without a high bit at a time, the most of a text; then only a lead byte with
    // a continuation byte after it can begin a sequence.
    while (i + 8 <= block.size()) {
      std::uint64_t word;
      // Copied because the block need not be aligned for a 64-bit read. The mask is the same in
      // every byte, so the machine's byte order does not matter.
      std::memcpy(&word, block.data() + i, sizeof word);
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    if (i >= block.size()) break;
    if (byte(i) < 0xC2 || (i + 1 < block.size() && (byte(i + 1) & 0xC0) != 0x80)) continue;
    if (found_at(block, i, block_at_start)) return;
  }
  // The last three bytes may begin a sequence that the next block ends.
  const std::size_t kept = std::min<std::size_t>(block.size(), 3);
  // Tested before the append: with more than 3 bytes in all, the front of the source falls out of
  // held_, whose index 0 is then no longer the start.
  if (held_.size() + block.size() > 3) at_start_ = false;
  held_.append(block.substr(block.size() - kept));
  if (held_.size() > 3) held_.erase(0, held_.size() - 3);
}

std::string InForm(std::string_view bytes, const SourceForm& form) {
  if (form.encoding == Encoding::kCp437) return std::string(bytes);
  std::string utf8;
  Cp437ToUtf8().Convert(bytes, true, utf8);
  std::string out = form.bom ? std::string(kByteOrderMark) : std::string();
  out.reserve(out.size() + utf8.size() + (form.crlf ? utf8.size() / 16 : 0));
  for (const char c : utf8) {
    // Counts on Convert giving line ends as LF alone, since a CR already there would be doubled.
    if (c == '\n' && form.crlf) out += '\r';
    out += c;
  }
  return out;
}

std::optional<std::string> DeclaredBase(std::string_view translation,
                                        const Declarations& declarations) {
  if (!declarations.base) return std::nullopt;
  const std::string& value = declarations.base->value;
  if (value.starts_with('/') || translation == "-") return value;
  // Joined without a separator, so `dir` has to bring its closing '/': de/GERMAN.TXT declaring
  // ENGLISH.TXT gives de/ENGLISH.TXT.
  return std::string(SplitPath(translation).dir) + value;
}

std::string WithDeclarations(std::string_view source, const SourceForm& form, bool keep_coding,
                             const std::optional<std::string>& base) {
  std::string out;
  if (form.encoding == Encoding::kUtf8 || keep_coding) {
    out += "; coding: ";
    out += EncodingName(form.encoding);
    out += "\r\n";
  }
  if (base) out += "; base: " + *base + "\r\n";
  // The first two lines give way where they declare something of their own.
  std::size_t at = 0;
  for (int line = 0; line < 2 && at < source.size(); ++line) {
    const std::size_t end = source.find("\r\n", at);
    const std::size_t next = end == std::string_view::npos ? source.size() : end + 2;
    const std::string_view text =
        source.substr(at, (end == std::string_view::npos ? source.size() : end) - at);
    if (!IsDeclarationLine(text)) out.append(source.substr(at, next - at));
    at = next;
  }
  out.append(source.substr(at));
  return out;
}

std::optional<std::size_t> Cp437FromUtf8::Read(char* buffer, std::size_t size) {
  // Loops because a block may convert to no bytes, and returning 0 for it would tell the caller
  // that the source has ended.
  while (taken_ == converted_.size()) {
    if (failed_) return std::nullopt;
    if (at_end_) return 0;
    block_.resize(64 * 1024);
    const std::optional<std::size_t> n = inner_.Read(block_.data(), block_.size());
    if (!n) {
      failed_ = true;
      return std::nullopt;
    }
    at_end_ = *n == 0;
    converted_.clear();
    taken_ = 0;
    std::vector<Utf8ToCp437::Problem> problems =
        converter_.Convert(std::string_view(block_).substr(0, *n), at_end_, converted_);
    if (!problems.empty()) {
      problem_ = std::move(problems.front());
      // Keeps the bytes before the bad character: they are handed out first, and the read after
      // them finds failed_ set. If there are none, the loop comes round and fails at once.
      converted_.resize(problem_->at);
      failed_ = true;
    }
  }
  const std::size_t n = std::min(size, converted_.size() - taken_);
  std::memcpy(buffer, converted_.data() + taken_, n);
  taken_ += n;
  return n;
}

}  // namespace mivota::tool
