// The status of a translation read as a stream, held equal to GetStatus, which reads the whole
// sources: on random sources made of the lines that decide a state (marks of every kind in runs,
// text and key lines of a few strings, obsolete lines, comments, faults, long lines), against a
// random base and without one; and its line cutting held equal to the compiler's scanner.
#include "tools/workflow/streamed_status.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix_platform.h"
#include "tests/exchange/random_translation.h"
#include "tests/support/case_file.h"
#include "tools/workflow/line_stream.h"

namespace mivota::test {
namespace {

// Hands out its bytes in pieces of random sizes, so that lines cross the edges of blocks.
class PieceSource final : public ByteSource {
 public:
  PieceSource(std::string_view bytes, unsigned seed) : bytes_(bytes), random_(seed) {}
  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    std::size_t n = std::min({size, bytes_.size(), std::size_t{1} + random_() % 300});
    std::copy_n(bytes_.data(), n, buffer);
    bytes_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view bytes_;
  std::mt19937 random_;
};

class RandomLines {
 public:
  explicit RandomLines(unsigned seed) : random_(seed) {}

  std::string Source() {
    std::string out;
    if (Below(8) != 0) out += "LANGID: \"eng\"\r\n";
    for (std::size_t n = Below(30); n > 0; --n) {
      out += Line();
      const std::size_t end = Below(20);
      out += end == 0 ? "\r" : end == 1 ? "" : "\r\n";
    }
    if (Below(10) == 0) out += "\x1A;= 1: \"after\"\r\n";
    return out;
  }

 private:
  std::size_t Below(std::size_t n) { return random_() % n; }
  template <typename T>
  const T& Pick(const std::vector<T>& from) {
    return from[Below(from.size())];
  }

  std::string Line() {
    const std::string number = std::to_string(1 + Below(3));
    const std::vector<std::string> texts = {"a", "b", "%s", "%S", "^G", "#7", "", "A"};
    const std::vector<std::string> keys = {"y", "Y", "n", "^G"};
    const std::string mark = Pick<std::string>({"=", "?", "!"});
    switch (Below(14)) {
      case 0:
        return number + ": \"" + Pick(texts) + "\"";
      case 1:
      case 2:
        return number + "+ \"" + Pick(keys) + "\"";
      case 3:
      case 4:
        return ";" + mark + " " + number + ": \"" + Pick(texts) + "\"";
      case 5:
      case 6:
      case 7:
        return ";" + mark + " " + number + "+ \"" + Pick(keys) + "\"";
      case 8:
        return ";~ " + Pick<std::string>(
                           {number + ": \"a\"", ";? " + number + "+ \"Y\"", number + "+ \"n\""});
      case 9:
        return Pick<std::string>(
            {"", "; a comment", ";= YESDEF: \"J\"", "YESDEF: \"J\"", "PROGNAME: \"edit\""});
      case 10:
        // Long lines: a mark counts whole, a text line the first 255 bytes.
        return Pick<std::string>({";? " + number + ": \"" + std::string(300, 'a') + "\"",
                                  number + ": \"" + std::string(300, 'a') + "\"",
                                  ";~ " + number + ": \"" + std::string(260, 'b') + "\""});
      case 11:
        return Below(6) == 0 ? Pick<std::string>({"X: \"\"", "1: \"%\"", "501: \"a\"", "1:"})
                             : number + ": \"" + Pick(texts) + "\"";
      default:
        return number + ": \"" + Pick(texts) + "\"";
    }
  }

  std::mt19937 random_;
};

std::string Shown(const workflow::Status& s) {
  return s.output + " " + s.langid + " total " + std::to_string(s.total) + " translated " +
         std::to_string(s.translated) + " untranslated " + std::to_string(s.untranslated) +
         " review " + std::to_string(s.review) + " obsolete " + std::to_string(s.obsolete) +
         " missing " + std::to_string(s.missing);
}

std::string Shown(const std::optional<workflow::Error>& error) {
  if (!error) return "none";
  return std::to_string(static_cast<int>(error->input)) + " " + std::to_string(error->line) + ":" +
         std::to_string(error->column) + " " + error->code + " " + error->text;
}

// Both ways of counting `source`, against `base` or alone, give one answer. The digests of the
// base's key lines stay in memory, or with `keys_in_memory` 1 all but the first go to the
// scratch file of the system, two at a time.
void ExpectEqual(const std::optional<std::string>& base, const std::string& source, unsigned seed,
                 std::size_t keys_in_memory = 64 * 1024) {
  workflow::Status whole;
  const std::optional<workflow::Error> whole_error = workflow::GetStatus(
      base ? std::optional<std::string_view>(*base) : std::nullopt, source, whole);
  std::optional<workflow::Error> streamed_error;
  workflow::Status streamed;
  PosixPlatform platform;
  workflow::StatusBase status_base(platform, keys_in_memory, keys_in_memory == 1 ? 2 : 4096);
  if (base) {
    PieceSource bytes(*base, seed);
    const workflow::StreamEnd end = workflow::ReadStatusBase(bytes, status_base);
    ASSERT_NE(end.kind, workflow::StreamEnd::Kind::kReadError);
    streamed_error = end.error;
  }
  if (!streamed_error) {
    PieceSource bytes(source, seed + 1);
    const workflow::StreamEnd end =
        workflow::StreamStatus(base ? &status_base : nullptr, bytes, streamed);
    ASSERT_NE(end.kind, workflow::StreamEnd::Kind::kReadError);
    streamed_error = end.error;
  }
  SCOPED_TRACE("base:\n" + (base ? EscapeText(*base) : "none") + "\nsource:\n" +
               EscapeText(source));
  ASSERT_EQ(Shown(streamed_error), Shown(whole_error));
  if (!whole_error) {
    EXPECT_EQ(Shown(streamed), Shown(whole));
  }
}

TEST(StreamedStatus, CountsAsGetStatusOnRandomSources) {
  RandomLines lines(2027);
  for (unsigned i = 0; i < 3000; ++i) {
    const std::string base = lines.Source();
    const std::string source = lines.Source();
    ExpectEqual(std::nullopt, source, i);
    ExpectEqual(base, source, i, i % 2 == 0 ? 1 : 64 * 1024);
    if (HasFailure()) return;
  }
}

TEST(StreamedStatus, CountsAsGetStatusOnRandomTranslations) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    exchange::RandomTranslation random(seed);
    const exchange::RandomPair pair = random.Next(seed % 3 != 0);
    ExpectEqual(std::nullopt, pair.translation, seed);
    ExpectEqual(pair.base, pair.translation, seed, seed % 2 == 0 ? 1 : 64 * 1024);
    if (HasFailure()) return;
  }
}

// Counts the lone LFs of each line, as the scanner tells its observer.
class LoneLfs final : public LineObserver {
 public:
  void OnLine(std::uint64_t count, std::uint64_t first) override {
    count_ = count;
    first_ = first;
  }
  void OnEofMark(std::uint64_t) override {}
  std::uint64_t count_ = 0, first_ = 0;
};

TEST(LineStream, CutsLinesAsTheScanner) {
  std::mt19937 random(7);
  const std::string alphabet = "a;;=?!~  \r\r\n\n\x1A";
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    for (std::size_t n = random() % 2000; n > 0; --n) {
      // Runs of one byte make lines longer than what is kept of them.
      const char c = alphabet[random() % alphabet.size()];
      bytes.append(c == 'a' && random() % 8 == 0 ? 300 : 1, c);
      if (random() % 50 == 0) bytes += ";~ ;= 1: \"" + std::string(random() % 600, 'x');
    }
    SCOPED_TRACE(EscapeText(bytes));
    MemorySource memory(bytes);
    LoneLfs observer;
    LineScanner scanner(memory, &observer);
    PieceSource pieces(bytes, static_cast<unsigned>(round));
    workflow::LineStream stream(pieces);
    Str255 line;
    std::size_t offset = 0;
    while (scanner.Next(line) == LineScanner::Result::kLine) {
      ASSERT_EQ(stream.Next(), workflow::LineStream::Result::kLine);
      ASSERT_EQ(stream.number(), scanner.physical_line());
      ASSERT_EQ(stream.length(), scanner.physical_length());
      ASSERT_EQ(stream.ending(), scanner.ending());
      ASSERT_EQ(stream.lone_lfs(), observer.count_);
      ASSERT_EQ(stream.first_lone_lf(), observer.first_);
      const std::string_view whole = std::string_view(bytes).substr(offset, stream.length());
      ASSERT_EQ(stream.bytes().substr(0, 255), line.view());
      // A line that may be a mark is kept whole, any other one to its first 258 bytes.
      const bool mark = whole.size() >= 3 && whole[0] == ';' &&
                        std::string_view("=?!").find(whole[1]) != std::string_view::npos &&
                        whole[2] == ' ';
      const bool obsolete_mark = whole.starts_with(";~ ;") && whole.size() >= 6 &&
                                 std::string_view("=?!").find(whole[4]) != std::string_view::npos &&
                                 whole[5] == ' ';
      ASSERT_EQ(stream.bytes(), mark || obsolete_mark ? whole : whole.substr(0, 258));
      offset += stream.length() + (scanner.ending() == LineScanner::Ending::kCrLf ? 2
                                   : scanner.ending() == LineScanner::Ending::kCr ? 1
                                                                                  : 0);
    }
    ASSERT_EQ(stream.Next(), workflow::LineStream::Result::kEnd);
  }
}

}  // namespace
}  // namespace mivota::test
