// The source that `mivota dump` writes, in memory: compiled again it must give the very bytes it
// came from, for generated sources of every kind; where no source can, it says what differs.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mivota/langfile.h"
#include "tests/support/run.h"
#include "textutil/textutil.h"
#include "tools/dump/source_writer.h"

namespace mivota::test {
namespace {

using dump::CompileSource;
using dump::WriteSource;

std::string AsString(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Compiles `source`, dumps the file, compiles the dump: the two files must be the same bytes.
void ExpectRoundTrip(const std::string& source, const std::string& what) {
  std::vector<std::uint8_t> image;
  const auto failure = CompileSource(source, image);
  ASSERT_FALSE(failure) << what << ": " << *failure;
  LanguageFile file;
  const auto error = ReadLanguageFile(image, file);
  ASSERT_FALSE(error) << what << ": " << error->message;
  const dump::DumpedSource dumped = WriteSource(file, image);
  EXPECT_TRUE(dumped.differences.empty()) << what << ": " << dumped.differences.front();
  std::vector<std::uint8_t> again;
  const auto refailure = CompileSource(dumped.source, again);
  ASSERT_FALSE(refailure) << what << ": " << *refailure;
  SCOPED_TRACE(what);
  EXPECT_BYTES(AsString(again), AsString(image));
}

// Sources of every kind the compiler accepts: repeated keywords (longer values before shorter
// ones), every string number, key lines, merges past 255 bytes, escapes of every kind, raw
// control and accented bytes, placeholders.
class SourceGenerator {
 public:
  explicit SourceGenerator(unsigned seed) : random_(seed) {}

  std::string Source() {
    std::string source;
    const int lines = Pick(4) == 0 ? 0 : Pick(3) == 0 ? 600 : 1 + Pick(60);
    const bool every_number = Pick(8) == 0;
    if (every_number) {
      for (int n = 1; n <= 500; ++n) source += StringLine(n, Pick(6) == 0);
    }
    for (int i = 0; i < lines; ++i) {
      if (Pick(5) == 0) {
        source += KeywordLine();
      } else if (Pick(20) == 0) {
        source += "; a comment\r\n\r\n";
      } else {
        // Few numbers, so that texts merge past 255 bytes; sometimes any of the 500.
        const int number = Pick(2) ? 1 + Pick(8) : 1 + Pick(500);
        source += StringLine(number, Pick(4) == 0);
      }
    }
    source +=
        "PROGNAME: \"" + Name(1 + Pick(8)) + "\"\r\nLANGID: \"" + Name(1 + Pick(3)) + "\"\r\n";
    return source;
  }

 private:
  int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

  std::string Name(int n) {
    std::string name;
    for (int i = 0; i < n; ++i)
      name += static_cast<char>(Pick(3) ? 'a' + Pick(26) : 0x80 + Pick(40));
    return name;
  }

  // Any byte a line can hold.
  char LineByte() {
    for (;;) {
      const char c = static_cast<char>(Pick(256));
      if (c != '\r' && c != '\x1A') return c;
    }
  }

  std::string KeywordLine() {
    static const char* const kKeywords[] = {
        "LANGID:",  "progname:", "BRACKRIGHT", "BrackLeft:", "YESDEF:", "NODEF:",
        "STOPDEF:", "YESNORM:",  "NONORM:",    "STOPNORM:",  "ENTER:",  "BRACKRIGHT:"};
    std::string value;
    for (int n = Pick(14); n > 0; --n) value += LineByte();
    return std::string(kKeywords[Pick(12)]) + " \"" + value + "\"\r\n";
  }

  // A text of up to `room` source bytes that passes the placeholder check.
  std::string Text(std::size_t room) {
    std::string text;
    const std::size_t target = Pick(3) == 0 ? room : static_cast<std::size_t>(Pick(40));
    static const char kHex[] = "0123456789abcdefABCDEF";
    while (text.size() + 3 <= target) {
      switch (Pick(10)) {
        case 0: {
          const char c = LineByte();
          text += c == '%' ? std::string("^A") : std::string{'^', c};
          break;
        }
        case 1:
          text += std::string{'#', kHex[Pick(22)], kHex[Pick(22)]};
          break;
        case 2:
          text += std::string{'%', "ELNRSYelnrsy"[Pick(12)]};
          break;
        case 3: {
          const char c = LineByte();
          if (c != '%' && c != '^' && c != '#') text += c;
          break;
        }
        case 4:
          text += static_cast<char>(0x80 + Pick(128));
          break;
        default:
          text += static_cast<char>(Pick(3) ? 'a' + Pick(26) : ' ' + Pick(16) % 3);
      }
    }
    return text;
  }

  std::string StringLine(int number, bool key) {
    std::string tag = std::to_string(number);
    if (Pick(10) == 0) tag = "00" + tag;
    tag += key ? '+' : ':';
    return tag + " \"" + Text(255 - tag.size() - 3) + "\"\r\n";
  }

  std::mt19937 random_;
};

TEST(DumpSource, GeneratedSourcesComeBackByteForByte) {
  SourceGenerator generator(20261222);
  int compiled = 0;
  for (int attempt = 0; compiled < 300 && attempt < 1000; ++attempt) {
    const std::string source = generator.Source();
    std::vector<std::uint8_t> image;
    if (CompileSource(source, image)) continue;  // beyond the offset limit: no file to dump
    ++compiled;
    ExpectRoundTrip(source, "generated source " + std::to_string(attempt));
  }
  EXPECT_EQ(compiled, 300);
}

TEST(DumpSource, CountComesBackAlsoWhenItWraps) {
  struct Case {
    const char* what;
    int lines;  // text lines for string 1
    std::string extra;
  };
  const Case cases[] = {
      {"65,535 lines", 65535, ""},
      {"65,536 lines: Count 0", 65536, ""},
      {"65,540 lines: Count 4 with two entries", 65540, "2: \"x\"\r\n"},
      {"Count 0 with two entries needs 65,534 empty lines", 65534, "2: \"x\"\r\n"},
  };
  for (const Case& c : cases) {
    std::string source = "PROGNAME: \"P\"\r\nLANGID: \"L\"\r\n";
    for (int i = 0; i < c.lines; ++i) source += "1: \"\"\r\n";
    ExpectRoundTrip(source + c.extra, c.what);
  }
}

TEST(DumpSource, FilesAtTheOffsetLimitComeBack) {
  // n texts of 255 bytes: with 258 the last begins at byte 65,535 of the text area, the last
  // Offset there is; with 257 an empty entry after them stands there.
  auto full_texts = [](int count) {
    std::string source = "PROGNAME: \"P\"\r\nLANGID: \"L\"\r\n";
    for (int n = 1; n <= count; ++n) {
      source += std::to_string(n) + ": \"" + std::string(200, static_cast<char>('a' + n % 26)) +
                "\"\r\n" + std::to_string(n) + ": \"" + std::string(55, '_') + "\"\r\n";
    }
    return source;
  };
  std::vector<std::uint8_t> image;
  ASSERT_FALSE(CompileSource(full_texts(258), image));
  ASSERT_EQ(image.size(), 78u + 5 * 258 + 255 * 258);
  ExpectRoundTrip(full_texts(258), "258 full texts");
  ExpectRoundTrip(full_texts(257) + "400: \"\"\r\n", "257 full texts and an empty one");
}

TEST(DumpSource, EveryByteComesBackInTextsAndKeys) {
  // Texts of every byte but 0x00, in every position a line split can put them; key texts of
  // every byte upper-casing leaves alone.
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  std::string source = "PROGNAME: \"P\"\r\nLANGID: \"L\"\r\n";
  for (int shift = 0; shift < 3; ++shift) {
    std::string text = all.substr(static_cast<std::size_t>(shift)) + all.substr(0, shift);
    std::string escaped;
    for (const char c : text) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "#%02X", static_cast<unsigned char>(c));
      escaped += hex;
    }
    for (std::size_t i = 0; i < escaped.size(); i += 240) {
      source += std::to_string(100 * (shift + 1)) + ": \"" + escaped.substr(i, 240) + "\"\r\n";
    }
  }
  std::string key;
  for (int c = 1; c < 256; ++c) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "#%02X", c);
    if (key.size() < 240 && UpCaseChar(static_cast<unsigned char>(c)) == c) {
      key += hex;
    }
    if (key.size() >= 240 || c == 255) {
      source += "7+ \"" + key + "\"\r\n";
      key.clear();
    }
  }
  ExpectRoundTrip(source, "every byte");
}

// The source lines of string `number` in a dump.
std::vector<std::string> LinesOf(const std::string& source, const std::string& tag) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < source.size();) {
    const std::size_t end = source.find("\r\n", at);
    const std::string line = source.substr(at, end - at);
    if (line.rfind(tag, 0) == 0) lines.push_back(line);
    at = end + 2;
  }
  return lines;
}

TEST(DumpSource, SplitsTextsOverAsFewLinesAsTheyNeed) {
  struct Case {
    const char* what;
    std::string text;  // the stored text, written with #HH escapes
    int number;
    std::size_t lines;
  };
  auto repeat = [](std::string_view piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
  };
  const Case cases[] = {
      // "1: " and the quotes leave 250 bytes for the value; "500: " leaves 248.
      {"250 plain bytes fit one line", std::string(250, 'a'), 1, 1},
      {"251 need two", std::string(251, 'a'), 1, 2},
      {"248 fit one line of a three-digit number", std::string(248, 'a'), 500, 1},
      {"255 '#' at three bytes each: 83 a line", repeat("#23", 255), 1, 4},
      {"control bytes take two: 125 a line", repeat("#01", 250), 1, 2},
      {"a placeholder stays two bytes", repeat("%s", 125), 1, 1},
      {"'%' without identifier takes three", repeat("#25", 83), 1, 1},
      {"'%' without identifier takes three (84)", repeat("#25", 84), 1, 2},
  };
  for (const Case& c : cases) {
    std::string source = "PROGNAME: \"P\"\r\nLANGID: \"L\"\r\n";
    for (std::size_t i = 0; i < c.text.size(); i += 240) {
      // Written in pieces that keep escapes whole.
      std::size_t n = std::min<std::size_t>(240, c.text.size() - i);
      source += std::to_string(c.number) + ": \"" + c.text.substr(i, n) + "\"\r\n";
    }
    std::vector<std::uint8_t> image;
    ASSERT_FALSE(CompileSource(source, image)) << c.what;
    LanguageFile file;
    ASSERT_FALSE(ReadLanguageFile(image, file)) << c.what;
    const auto dumped = WriteSource(file, image);
    EXPECT_TRUE(dumped.differences.empty()) << c.what;
    const auto lines = LinesOf(dumped.source, std::to_string(c.number) + ": ");
    // Count of the original source comes back by empty lines: only count the lines with text.
    std::size_t with_text = 0;
    for (const auto& line : lines) with_text += line.size() > std::to_string(c.number).size() + 4;
    EXPECT_EQ(with_text, c.lines) << c.what;
    for (const auto& line : lines) EXPECT_LE(line.size(), 255u) << c.what;
  }
}

std::vector<std::uint8_t> Compiled(const std::string& body) {
  std::vector<std::uint8_t> image;
  const auto failure = CompileSource("PROGNAME: \"EDIT\"\r\nLANGID: \"ENG\"\r\n" + body, image);
  EXPECT_FALSE(failure) << *failure;
  return image;
}

TEST(DumpSource, SaysWhatNoSourceCanGiveAndStillWritesTheNearest) {
  struct Case {
    const char* what;
    std::string body;    // of the source compiled first
    std::size_t at;      // then this byte of the file...
    std::uint8_t value;  // ...gets this value
    std::string difference;
  };
  // The file of "1: ..." has its index entry at 78 and its text at 83; "1+"/"2:" files at 78/83.
  const Case cases[] = {
      {"lower-case ProgName", "", 35, 'e', "ProgName byte 0 is the lower-case 0x65"},
      {"lower-case room byte of LangId", "", 46, 'g', "LangId byte 2 is the lower-case 0x67"},
      {"CR in Enter", "ENTER: \"ab\"\r\n", 56, 0x0D, "Enter byte 0 is 0x0D"},
      {"end mark as YesDef", "", 47, 0x1A, "YesDef is 0x1A, which no keyword line can hold"},
      {"a '/' in ProgName", "", 36, '/', "mivotac refuses to write the file"},
      {"Count without a text line", "1+ \"k\"\r\n", 76, 1, "Count is 1, but without an entry"},
      {"lower-case key text", "1+ \"k\"\r\n1: \"t\"\r\n", 83, 'k', "key text byte 0x6B"},
      {"Id 0 with text after its keys", "1+ \"k\"\r\n1: \"t\"\r\n", 78, 0,
       "has Id 0 but text after its last 0x00"},
      {"Id 0 without text", "1: \"\"\r\n", 78, 0, "has Id 0 and no text"},
  };
  for (const Case& c : cases) {
    auto image = Compiled(c.body);
    ASSERT_LT(c.at, image.size()) << c.what;
    image[c.at] = c.value;
    LanguageFile file;
    const auto error = ReadLanguageFile(image, file);
    ASSERT_FALSE(error) << c.what << ": " << error->message;
    const auto dumped = WriteSource(file, image);
    ASSERT_FALSE(dumped.differences.empty()) << c.what;
    EXPECT_NE(dumped.differences.front().find(c.difference), std::string::npos)
        << c.what << ": " << dumped.differences.front();
    EXPECT_NE(dumped.source.find("LANGID:"), std::string::npos) << c.what;
  }
}

TEST(DumpSource, NumbersKeyOnlyEntriesBetweenTheirNeighbours) {
  // Id 0 entries take the free numbers above the entry before them; where none is free below the
  // next Id, no source can give the file.
  auto image = Compiled("3+ \"A\"\r\n4+ \"B\"\r\n9: \"x\"\r\n");
  LanguageFile file;
  ASSERT_FALSE(ReadLanguageFile(image, file));
  auto dumped = WriteSource(file, image);
  EXPECT_TRUE(dumped.differences.empty());
  EXPECT_EQ(LinesOf(dumped.source, "1+").size(), 1u);
  EXPECT_EQ(LinesOf(dumped.source, "2+").size(), 1u);

  image[88] = 2;  // Id 9 becomes 2: no number below it for two key-only entries
  ASSERT_FALSE(ReadLanguageFile(image, file));
  dumped = WriteSource(file, image);
  ASSERT_EQ(dumped.differences.size(), 1u);
  EXPECT_EQ(dumped.differences[0],
            "index entry 1 has Id 0 and no free string number between 1 and 2; the source "
            "leaves it out");
}

TEST(DumpSource, KeyTextsFitTheirOneLineWithRawControlBytesWhereTheyMust) {
  // A key text cannot be split: 249 bytes and a control byte fill the 250 bytes of "1+ " only
  // when the control byte stands raw; "#25" and "#23" never have a shorter form.
  const std::string head = "PROGNAME: \"P\"\r\nLANGID: \"L\"\r\n";
  ExpectRoundTrip(head + "1+ \"" + std::string(249, 'A') + "\x01\"\r\n1: \"x\"\r\n",
                  "a long key text with a control byte");
  auto image = [&](const std::string& body) {
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(CompileSource(head + body, bytes));
    return bytes;
  };
  // 249 'A' and a 'B' turned into 0x0D: a CR needs two bytes, one too many.
  auto bytes = image("1+ \"" + std::string(249, 'A') + "B\"\r\n1: \"x\"\r\n");
  ASSERT_EQ(bytes[83 + 249], 'B');
  bytes[83 + 249] = 0x0D;
  LanguageFile file;
  ASSERT_FALSE(ReadLanguageFile(bytes, file));
  const auto dumped = WriteSource(file, bytes);
  ASSERT_EQ(dumped.differences.size(), 1u);
  EXPECT_EQ(dumped.differences[0],
            "index entry 0: a key text of 250 bytes needs 251 bytes in a key line, which holds "
            "250; the source keeps its first 249 bytes");
}

TEST(DumpSource, KeyOnlyTextCutAt255BytesComesBack) {
  // The last key line's 0x00 falls off when the stored text is cut at 255 bytes: the text after
  // the last 0x00 of an entry with Id 0 is then a key text's beginning.
  ExpectRoundTrip("PROGNAME: \"P\"\r\nLANGID: \"L\"\r\n5+ \"" + std::string(200, 'A') +
                      "\"\r\n5+ \"" + std::string(100, 'B') + "\"\r\n",
                  "cut key text");
  ExpectRoundTrip("PROGNAME: \"P\"\r\nLANGID: \"L\"\r\n5+ \"" + std::string(200, 'A') +
                      "\"\r\n5+ \"" + std::string(54, 'B') + "\"\r\n",
                  "a key text that ends exactly at 255 bytes");
}

}  // namespace
}  // namespace mivota::test

namespace mivota::test {
namespace {

TEST(DumpSource, AnySoundFileGivesASourceThatIsExactOrSaysWhatDiffers) {
  // Damaged compiled files: whatever the reader accepts, the dump either reproduces exactly or
  // names a difference, and its nearest source is still a source the compiler reads.
  SourceGenerator generator(8086);
  std::mt19937 random(6502);
  int sound = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<std::uint8_t> image;
    if (CompileSource(generator.Source(), image)) continue;
    for (int i = 0; i < 1 + round % 4; ++i) {
      image[random() % image.size()] = static_cast<std::uint8_t>(random());
    }
    LanguageFile file;
    if (ReadLanguageFile(image, file)) continue;
    ++sound;
    const auto dumped = dump::WriteSource(file, image);
    std::vector<std::uint8_t> again;
    const auto failure = CompileSource(dumped.source, again);
    if (dumped.differences.empty()) {
      ASSERT_FALSE(failure) << *failure;
      EXPECT_BYTES(AsString(again), AsString(image));
    } else if (failure) {
      EXPECT_EQ(*failure, "Couldn't write languagefile.");  // the output name, and nothing else
    }
  }
  EXPECT_GT(sound, 100);
}

}  // namespace
}  // namespace mivota::test
