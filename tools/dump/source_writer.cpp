#include "tools/dump/source_writer.h"

#include <cstdio>
#include <string>

#include "langdata/failure.h"
#include "langdata/language_file.h"
#include "source/keywords.h"
#include "source/placeholders.h"
#include "source/reader.h"
#include "textutil/textutil.h"

namespace mivota::dump {
namespace {

constexpr std::size_t kMaxLine = 255;  // the scanner keeps no more of a line
constexpr std::size_t kMaxText = 255;

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char line[256];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

bool IsUpperCase(unsigned char c) { return UpCaseChar(c) == c; }

// After a raw "%" the placeholder check must see an accepted identifier that it leaves alone:
// e, l and r would come back upper-cased.
bool KeepsPlaceholder(unsigned char c) {
  return IsPlaceholderIdentifier(c) &&
         StoredIdentifier(static_cast<char>(c)) == static_cast<char>(c);
}

// How control bytes are written: as escapes, so that the source is safe to show and edit, or raw
// where that is the only way a key text fits its line (0x0D and 0x1A can never stand raw).
enum class Controls { kEscaped, kRaw };

// The shortest way to write text byte `c` in a string line. `next` is the byte after it in the
// same line (-1 when `c` is the last). No text line can give 0x00; of an ENTER: value it is "^@".
std::string EncodeByte(unsigned char c, int next, Controls controls = Controls::kEscaped) {
  const bool last = next < 0;
  if (controls == Controls::kRaw && (c < 0x20 || c == 0x7F) && c != 0x0D && c != 0x1A) {
    return std::string(1, static_cast<char>(c));
  }
  switch (c) {
    case '%':
      if (!last && KeepsPlaceholder(static_cast<unsigned char>(next))) return "%";
      return "#25";
    case '#':
      return "#23";
    case '^':
      // A "^" that ends a text stays what it is; elsewhere "^" and 0x9E give 0x9E - 0x40.
      return last ? "^" : "^\x9E";
    case 0x09:
      return "\t";
    case 0x7F:
      return "^\xBF";
    default:
      // Control bytes (0x0D ends a line, 0x1A the source, the others would reach a terminal)
      // are written as "^" and the capital 0x40 above them.
      if (c < 0x20) return std::string{'^', static_cast<char>(c + 0x40)};
      return std::string(1, static_cast<char>(c));
  }
}

std::size_t EncodedSize(unsigned char c, int next) { return EncodeByte(c, next).size(); }

std::string EncodeChunk(std::string_view bytes, Controls controls = Controls::kEscaped) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : -1;
    out += EncodeByte(static_cast<unsigned char>(bytes[i]), next, controls);
  }
  return out;
}

// Room for the value of a string line of `number`: the line is the number, its terminator, a
// space and the value in quotes.
std::size_t ValueRoom(int number) { return kMaxLine - std::to_string(number).size() - 1 - 1 - 2; }

// Splits `text` into as few chunks as fit `room` encoded bytes each. Dropping bytes from the
// front of a chunk never makes it longer, so taking as much as fits each time is optimal.
std::vector<std::string> SplitText(std::string_view text, std::size_t room) {
  std::vector<std::string> chunks;
  std::size_t i = 0;
  while (i < text.size()) {
    // cost of text[i, j) = inner[i..j-2] + the last byte's cost as the last.
    std::size_t inner = 0, best = i + 1;
    for (std::size_t j = i + 1; j <= text.size(); ++j) {
      const auto c = static_cast<unsigned char>(text[j - 1]);
      if (inner + EncodedSize(c, -1) <= room) best = j;
      if (j < text.size()) inner += EncodedSize(c, static_cast<unsigned char>(text[j]));
      if (inner > room) break;
    }
    chunks.push_back(EncodeChunk(text.substr(i, best - i)));
    i = best;
  }
  if (chunks.empty()) chunks.emplace_back();
  return chunks;
}

class Writer {
 public:
  Writer(const LanguageFile& file, std::span<const std::uint8_t> image,
         std::vector<std::string>& differences)
      : file_(file), image_(image), differences_(differences) {}

  std::string Run() {
    Line("; Language source written by mivota dump from a language file.");
    Header();
    Entries();
    CountLines();
    return out_;
  }

 private:
  void Line(std::string_view bytes) {
    out_ += bytes;
    out_ += "\r\n";
  }

  void Differ(std::string text) { differences_.push_back(std::move(text)); }

  void KeywordLine(std::string_view keyword, std::string_view value) {
    std::string line(keyword);
    line += " \"";
    line += value;
    line += '"';
    Line(line);
  }

  // A keyword value holds its bytes raw; only 0x0D and 0x1A cannot stand in a line.
  char Writable(const KeywordInfo& keyword, std::size_t position, unsigned char c) {
    const std::string field(keyword.field_name);
    if (c == 0x0D || c == 0x1A) {
      Differ(Format("%s byte %zu is 0x%02X, which no keyword line can hold; the source has '?'",
                    field.c_str(), position, c));
      return '?';
    }
    if (keyword.upper_cased && !IsUpperCase(c)) {
      Differ(Format("%s byte %zu is the lower-case 0x%02X, which comes back as 0x%02X",
                    field.c_str(), position, c, UpCaseChar(c)));
    }
    return static_cast<char>(c);
  }

  // A field of a length byte and its room.
  void Counted(const KeywordInfo& keyword, std::size_t length, std::span<const std::uint8_t> room) {
    // Room bytes beyond the length come back from an earlier, longer value of the same field.
    std::size_t used = length;
    for (std::size_t i = length; i < room.size(); ++i) {
      if (room[i] != 0) used = i + 1;
    }
    auto text = [&](std::size_t n) {
      std::string bytes;
      for (std::size_t i = 0; i < n; ++i) bytes += Writable(keyword, i, room[i]);
      return bytes;
    };
    if (used > length) {
      KeywordLine(keyword.tag, text(used));
      const std::size_t reported = differences_.size();  // the shorter value repeats them
      KeywordLine(keyword.tag, text(length));
      differences_.resize(reported);
    } else if (length > 0) {
      KeywordLine(keyword.tag, text(length));
    }
  }

  void OneByte(const KeywordInfo& keyword, std::uint8_t value) {
    if (value == 0) return;  // what a field that no line sets holds
    if (value == 0x0D || value == 0x1A) {
      Differ(Format("%s is 0x%02X, which no keyword line can hold; the source leaves it 0x00",
                    std::string(keyword.field_name).c_str(), value));
      return;
    }
    // An empty value would give 0x22 too; the byte itself between the quotes says it plainly.
    KeywordLine(keyword.tag, std::string(1, static_cast<char>(value)));
  }

  // Every header keyword, in the order of its field, from the field's bytes in the image.
  void Header() {
    for (const KeywordInfo& keyword : kKeywords) {
      const auto field = image_.subspan(keyword.field.offset, keyword.field.size);
      if (keyword.counted()) {
        Counted(keyword, field[0], field.subspan(1));
      } else {
        OneByte(keyword, field[0]);
      }
    }
    const LanguageFileHeader& h = file_.header();
    if (const auto fault = FindOutputNameFault(h.ProgName.view(), h.LangId.view())) {
      Differ("the output name <ProgName>.<LangId> " + std::string(Describe(*fault)) +
             ", so mivotac refuses to write the file");
    }
  }

  // The string numbers of the entries: the Id, or for an entry with Id 0 the next number above
  // its predecessor's that stays below the next non-zero Id. 0: no number is free.
  std::vector<int> Numbers() {
    const auto& entries = file_.entries();
    std::vector<int> numbers(entries.size(), 0);
    int previous = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      if (entries[k].Id != 0) {
        numbers[k] = previous = entries[k].Id;
        continue;
      }
      int next = kMaxStringNumber + 1;
      for (std::size_t later = k + 1; later < entries.size(); ++later) {
        if (entries[later].Id != 0) {
          next = entries[later].Id;
          break;
        }
      }
      if (previous + 1 < next) {
        numbers[k] = ++previous;
      } else {
        Differ(
            Format("index entry %zu has Id 0 and no free string number between %d and %d; "
                   "the source leaves it out",
                   k, previous, next));
      }
    }
    return numbers;
  }

  // One key line; its text cannot be split, and comes back upper-cased.
  void KeyLine(std::size_t k, int number, std::string_view key) {
    for (std::size_t i = 0; i < key.size(); ++i) {
      const auto c = static_cast<unsigned char>(key[i]);
      if (!IsUpperCase(c)) {
        Differ(Format("index entry %zu: key text byte 0x%02X comes back upper-cased as 0x%02X", k,
                      c, UpCaseChar(c)));
      }
    }
    const std::size_t room = ValueRoom(number);
    std::optional<std::string> fitting = EncodeKeyLine(number, key);
    std::string value = fitting ? std::move(*fitting) : EncodeChunk(key, Controls::kRaw);
    if (!fitting) {
      std::size_t fits = key.size();
      while (EncodeChunk(key.substr(0, fits), Controls::kRaw).size() > room) --fits;
      Differ(
          Format("index entry %zu: a key text of %zu bytes needs %zu bytes in a key line, "
                 "which holds %zu; the source keeps its first %zu bytes",
                 k, key.size(), value.size(), room, fits));
      value = EncodeChunk(key.substr(0, fits), Controls::kRaw);
    }
    Line(std::to_string(number) + "+ \"" + value + "\"");
  }

  void Entries() {
    const auto& entries = file_.entries();
    const std::vector<int> numbers = Numbers();
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const LanguageFileEntry& entry = entries[k];
      const int number = numbers[k];
      if (number == 0) continue;
      if (entry.Id == 0) {
        Line("; string " + std::to_string(number) + " has key lines only: Id 0 in the file");
        if (entry.Text.empty()) {
          Differ(
              Format("index entry %zu has Id 0 and no text; a key line gives at least a 0x00", k));
          Line(std::to_string(number) + "+ \"\"");
          continue;
        }
        if (!entry.LineText.empty()) {
          // The text after the last 0x00 is what is left of a key line's text when the stored
          // text is cut at 255 bytes: that key line comes first, and its 0x00 falls off.
          if (entry.Text.size() < kMaxText) {
            Differ(
                Format("index entry %zu has Id 0 but text after its last 0x00; the source "
                       "makes it a key text with a 0x00 after it",
                       k));
          }
          KeyLine(k, number, entry.LineText);
        }
      }
      for (auto key = entry.KeyTexts.rbegin(); key != entry.KeyTexts.rend(); ++key) {
        KeyLine(k, number, *key);
      }
      if (entry.Id != 0) {
        for (const std::string& chunk : EncodeTextLines(number, entry.LineText)) {
          Line(std::to_string(number) + ": \"" + chunk + "\"");
          ++text_lines_;
        }
        last_number_ = number;
      }
    }
  }

  // Count is the number of text lines modulo 65,536: empty text lines make up the rest.
  void CountLines() {
    const std::uint16_t count = file_.header().Count;
    const auto missing = static_cast<std::uint16_t>(count - text_lines_);
    if (missing == 0) return;
    if (last_number_ == 0) {
      Differ(
          Format("Count is %u, but without an entry of non-zero Id the source has no text "
                 "line to count; it gives 0",
                 static_cast<unsigned>(count)));
      return;
    }
    Line(Format("; %u empty text line%s to bring Count to %u", static_cast<unsigned>(missing),
                missing == 1 ? "" : "s", static_cast<unsigned>(count)));
    const std::string empty = std::to_string(last_number_) + ": \"\"\r\n";
    out_.reserve(out_.size() + empty.size() * missing);
    for (unsigned i = 0; i < missing; ++i) out_ += empty;
  }

  const LanguageFile& file_;
  std::span<const std::uint8_t> image_;  // the bytes of `file_`
  std::vector<std::string>& differences_;
  std::string out_;
  std::uint16_t text_lines_ = 0;  // modulo 65,536, as Count
  int last_number_ = 0;
};

std::size_t FirstDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

std::string EncodeText(std::string_view bytes) { return EncodeChunk(bytes); }

std::vector<std::string> EncodeTextLines(int number, std::string_view bytes) {
  return SplitText(bytes, ValueRoom(number));
}

std::optional<std::string> EncodeKeyLine(int number, std::string_view bytes) {
  const std::size_t room = ValueRoom(number);
  for (const Controls controls : {Controls::kEscaped, Controls::kRaw}) {
    std::string value = EncodeChunk(bytes, controls);
    if (value.size() <= room) return value;
  }
  return std::nullopt;
}

std::optional<std::string> CompileSource(std::string_view source,
                                         std::vector<std::uint8_t>& image) {
  LanguageRecord record;
  MemorySource bytes(source);
  std::optional<Failure> failure = ReadSource(bytes, record);
  if (!failure && FindOutputNameFault(record.header)) failure = Failure{Message::kCouldntWrite};
  if (!failure) failure = BuildLanguageFile(record, image);
  if (!failure) return std::nullopt;
  return FailureText(*failure);
}

DumpedSource WriteSource(const LanguageFile& file, std::span<const std::uint8_t> image) {
  DumpedSource dumped;
  dumped.source = Writer(file, image, dumped.differences).Run();

  std::vector<std::uint8_t> compiled;
  if (auto failure = CompileSource(dumped.source, compiled)) {
    if (dumped.differences.empty()) dumped.differences.push_back("mivotac stops: " + *failure);
  } else if (!std::equal(compiled.begin(), compiled.end(), image.begin(), image.end())) {
    if (dumped.differences.empty()) {
      dumped.differences.push_back(Format("the source compiles to other bytes, first at byte %zu",
                                          FirstDifference(compiled, image)));
    }
  } else if (!dumped.differences.empty()) {
    // What the analysis foresaw did not happen: trust the bytes.
    dumped.differences.clear();
  }
  return dumped;
}

}  // namespace mivota::dump
