// ReadLanguageFile: the fields of real files, the entry count, and damaged files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mivota/langfile.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

// The view carries its own length, so NUL bytes inside an image survive the copy.
std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Compiles `source` with the real mivotac and returns the language file `name` it wrote.
std::vector<std::uint8_t> Compile(std::string_view source, const std::string& name) {
  TempDir dir;
  WriteFile(dir / "SOURCE.TXT", source);
  const RunResult run = RunMivotac(dir.path(), {"SOURCE.TXT"});
  EXPECT_EQ(run.status, 0) << run.out;
  // The image is copied into memory before `dir` goes out of scope. If mivotac wrote no file
  // called `name`, the result is empty, and the reader then rejects it as too short in the calling
  // test.
  return Bytes(ReadFile(dir / name).value_or(""));
}

// The layout's worked example, byte by byte.
const std::string kWorkedExample = std::string("Quorbantech language file v1.10\x1A") +
                                   std::string("\x10\x01", 2) +  // Version
                                   std::string(
                                       "\x04"
                                       "EDIT\0\0\0\0",
                                       9) +  // ProgName
                                   std::string(
                                       "\x03"
                                       "ENG",
                                       4) +      // LangId
                                   "YNSYNS][" +  // YesDef..
                                   std::string(
                                       "\x06"
                                       "Return\0\0\0\0",
                                       11) +                                 // Enter
                                   std::string(10, '\0') +                   // Reserved
                                   std::string("\x02\x00", 2) +              // Count
                                   std::string("\x01\x00\x00\x00\x03", 5) +  // Id 1
                                   std::string("\x03\x00\x03\x00\x06", 5) +  // Id 3
                                   "YesCancel";

TEST(ReadLanguageFile, ReadsEveryFieldOfTheWorkedExample) {
  const auto image = Bytes(kWorkedExample);
  // 78 header bytes, two index entries of 5 and 9 bytes of text. This catches a miscounted length
  // in the hand-written literal before the reader is blamed for it.
  ASSERT_EQ(image.size(), 97u);
  LanguageFile file;
  const auto error = ReadLanguageFile(image, file);
  ASSERT_FALSE(error) << error->message;
  const LanguageFileHeader& h = file.header();
  EXPECT_EQ(h.Version, 0x0110);
  EXPECT_EQ(h.ProgName.view(), "EDIT");
  EXPECT_EQ(h.LangId.view(), "ENG");
  EXPECT_EQ(std::string({static_cast<char>(h.YesDef), static_cast<char>(h.NoDef),
                         static_cast<char>(h.StopDef), static_cast<char>(h.YesNorm),
                         static_cast<char>(h.NoNorm), static_cast<char>(h.StopNorm),
                         static_cast<char>(h.BrackRight), static_cast<char>(h.BrackLeft)}),
            "YNSYNS][");
  EXPECT_EQ(h.Enter.view(), "Return");
  EXPECT_EQ(h.Count, 2);
  ASSERT_EQ(file.entries().size(), 2u);
  EXPECT_EQ(file.entries()[1].Id, 3);
  EXPECT_EQ(file.entries()[1].Offset, 3);
  EXPECT_EQ(file.entries()[1].Length, 6);
  EXPECT_EQ(file.entries()[1].Text, "Cancel");
  // Find hands out a pointer into entries(), not a copy, so the addresses themselves are compared.
  EXPECT_EQ(file.Find(1), &file.entries()[0]);
  EXPECT_EQ(file.Find(3), &file.entries()[1]);
  // 2 lies in the gap between the two Ids, 4 just past the last one, 500 is the highest Id a file
  // may hold, and 501 and 65535 are beyond that limit.
  for (const std::uint16_t absent : {0, 2, 4, 500, 501, 65535}) {
    EXPECT_EQ(file.Find(absent), nullptr) << absent;
  }
}

TEST(ReadLanguageFile, KeepsRoomBytesAndSplitsKeyTexts) {
  // Each header field is set twice, long and then short, so that bytes of the first value remain
  // in its room. The file is named after the final, upper-cased values, AB and D.
  const auto image = Compile(
      "PROGNAME: \"LONGNAME\"\r\nPROGNAME: \"ab\"\r\nLANGID: \"deu\"\r\nLANGID: \"d\"\r\n"
      "ENTER: \"0123456789\"\r\nENTER: \"x\"\r\n"
      "3+ \"y\"\r\n3: \"Yes\"\r\n3+ \"j\"\r\n7+ \"a\"\r\n7+ \"b\"\r\n9: \"\"\r\n9: \"\"\r\n",
      "AB.D");
  LanguageFile file;
  ASSERT_FALSE(ReadLanguageFile(image, file));
  const LanguageFileHeader& h = file.header();
  EXPECT_EQ(h.ProgName.length, 2);
  // "AB" replaced the first two bytes of LONGNAME and the other six stayed. A view() stops at the
  // length, while the room shows all eight bytes.
  EXPECT_EQ(std::string(h.ProgName.room.begin(), h.ProgName.room.end()), "ABNGNAME");
  EXPECT_EQ(std::string(h.LangId.room.begin(), h.LangId.room.end()), "DEU");
  EXPECT_EQ(h.LangId.view(), "D");
  // Unlike ProgName and LangId, Enter keeps its case: the "x" is not turned into "X".
  EXPECT_EQ(std::string(h.Enter.room.begin(), h.Enter.room.end()), "x123456789");
  EXPECT_EQ(h.Count, 3);

  struct Expected {
    std::uint16_t id;
    std::string text;
    std::vector<std::string> keys;
    std::string line_text;
  };
  // Entries come in string order, so string 7 sits between 3 and 9 although its Id is 0. Each key
  // ends with a NUL and the line text is what follows the last one: "B\0A\0" gives the keys B and
  // A and an empty line text. The explicit lengths keep those NULs in the expected strings.
  const std::vector<Expected> expected = {
      {3, std::string("J\0Y\0Yes", 7), {"J", "Y"}, "Yes"},
      {0, std::string("B\0A\0", 4), {"B", "A"}, ""},
      {9, "", {}, ""},
  };
  ASSERT_EQ(file.entries().size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const LanguageFileEntry& entry = file.entries()[k];
    EXPECT_EQ(entry.Id, expected[k].id) << k;
    EXPECT_EQ(entry.Text, expected[k].text) << k;
    EXPECT_EQ(entry.KeyTexts, expected[k].keys) << k;
    EXPECT_EQ(entry.LineText, expected[k].line_text) << k;
  }
  EXPECT_EQ(file.Find(9), &file.entries()[2]);
  // The entry can still be reached through entries(), at index 1.
  EXPECT_EQ(file.Find(7), nullptr);  // key lines only: Id 0
}

// Every n (0 to 500) whose index chains its offsets from 0 and whose lengths reach the size.
std::vector<std::size_t> ChainingCounts(const std::vector<std::uint8_t>& image) {
  std::vector<std::size_t> counts;
  for (std::size_t n = 0; n <= 500; ++n) {
    // Where the texts would begin if the file had n entries: a header of 78 bytes, then 5 bytes
    // for each entry. It grows with n, so once it passes the end of the image no larger n can fit
    // either.
    const std::size_t area = 78 + 5 * n;
    if (area > image.size()) break;
    std::size_t sum = 0;
    bool chains = true;
    for (std::size_t k = 0; k < n && chains; ++k) {
      // Within an entry, Offset is at bytes 2 and 3, low byte first, and Length at byte 4. An
      // Offset has to equal the sum of the Lengths before it. The shift binds tighter than the
      // `|`, so just the second byte moves up.
      chains = static_cast<std::size_t>(image[78 + 5 * k + 2] | image[78 + 5 * k + 3] << 8) == sum;
      sum += image[78 + 5 * k + 4];
    }
    // A chain alone is not enough, the texts must also end exactly at the end of the image. In the
    // worked example n = 2 gives 88 + 9 = 97, its size, while n = 1 chains as well but ends at 83
    // + 3 = 86.
    if (chains && area + sum == image.size()) counts.push_back(n);
  }
  return counts;
}

TEST(ReadLanguageFile, EntryCountIsTheOnlyOneThatChainsToTheSize) {
  // Real files of 0 to 500 entries, with empty texts, full texts and an Id 0 entry...
  std::vector<std::pair<std::string, std::size_t>> sources = {
      {"", 0},
      {"1: \"\"\r\n", 1},
      {"1: \"\"\r\n2: \"\"\r\n500+ \"\"\r\n", 3},
      {"4: \"" + std::string(250, 'x') + "\"\r\n4: \"" + std::string(10, 'y') + "\"\r\n", 1},
  };
  // Text lengths run through 0 to 6, so every seventh string is empty and shares its Offset with
  // the next entry.
  std::string all;
  for (int i = 1; i <= 500; ++i)
    all += std::to_string(i) + ": \"" + std::string(i % 7, 'a') + "\"\r\n";
  sources.emplace_back(all, 500);
  for (const auto& [body, n] : sources) {
    const auto image = Compile("PROGNAME: \"P\"\r\nLANGID: \"L\"\r\n" + body, "P.L");
    LanguageFile file;
    ASSERT_FALSE(ReadLanguageFile(image, file)) << body.substr(0, 40);
    EXPECT_EQ(file.entries().size(), n);
    // Trying every n without the reader's help shows that the answer is unique, not merely that
    // the reader found one that works.
    EXPECT_EQ(ChainingCounts(image), std::vector<std::size_t>{n});
  }

  // ...and random images whose index chains by construction (texts holding index-like bytes):
  // never a second n, and the reader finds the one there is.
  std::mt19937 random(437);
  // The generator has a fixed seed, so a failing round comes back in the next run.
  for (int round = 0; round < 2000; ++round) {
    // Just the header is taken over, and its Count stays 2 while n runs from 0 to 11. The reader
    // therefore has to get the number of entries from the index and the size.
    std::vector<std::uint8_t> image = Bytes(kWorkedExample.substr(0, 78));
    const std::size_t n = random() % 12;
    std::vector<std::uint8_t> lengths(n);
    std::size_t sum = 0;
    for (std::size_t k = 0; k < n; ++k) {
      // At least a third of the lengths are 0 on average, which gives runs of entries with equal
      // Offsets. The others stay below 16, so eleven texts add up to 165 bytes at most.
      lengths[k] = static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : random() % 16);
      // Ids ascend from 1 and each Offset is the sum so far, so the index is valid whatever
      // lengths were drawn.
      image.insert(image.end(),
                   {static_cast<std::uint8_t>(k + 1), 0, static_cast<std::uint8_t>(sum),
                    static_cast<std::uint8_t>(sum >> 8), lengths[k]});
      sum += lengths[k];
    }
    for (std::size_t i = 0; i < sum; ++i) {
      // Bytes that look like the next entries of a longer index.
      image.push_back(static_cast<std::uint8_t>(random() % 2 ? random() % 8 : random()));
    }
    LanguageFile file;
    const auto error = ReadLanguageFile(image, file);
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(file.entries().size(), n);
    EXPECT_EQ(ChainingCounts(image), std::vector<std::size_t>{n});
  }
}

// A real file: string 1 "Yes", string 2 empty, string 3 "Cancel". Index at 78, 83 and 88; the
// texts at 93 ("Yes"), 96 ("Cancel"); 102 bytes in all.
std::vector<std::uint8_t> ThreeEntries() {
  return Compile(
      "PROGNAME: \"edit\"\r\nLANGID: \"eng\"\r\n1: \"Yes\"\r\n2: \"\"\r\n3: \"Cancel\"\r\n",
      "EDIT.ENG");
}

TEST(ReadLanguageFile, RejectsEveryTruncationThatNoSmallerFileExplains) {
  const auto image = ThreeEntries();
  ASSERT_EQ(image.size(), 102u);
  // A cut file is a sound smaller file exactly where the index and texts of its first k entries
  // end at the cut (the count is stored nowhere): after the header, after "Yes" plus one index
  // entry, and so on. Everything else is rejected where the walk over the index stops.
  struct Range {
    std::size_t from, to;  // cut lengths, both included
    ReadErrorCode code;
    std::size_t offset;  // 0: the cut length itself
  };
  // The walk stops as soon as index and texts end at the file's end. Cut at 83, entry 0 is whole
  // but its Length 3 asks for 86 bytes, so the error points at that Length, byte 82. Cut at 86 it
  // fits. Cut at 87 the walk goes on to entry 1 at 83, finds 4 of its 5 bytes and reports 83. With
  // entry 1 whole, 78 + 10 + 3 = 91 bytes are needed, and with entry 2 the full 102.
  const Range ranges[] = {
      {0, 77, ReadErrorCode::kTooShort, 0},
      {78, 78, ReadErrorCode::kNone, 0},  // the header alone
      {79, 82, ReadErrorCode::kIndexCutShort, 78},
      {83, 85, ReadErrorCode::kIndexOverrun, 82},
      {86, 86, ReadErrorCode::kNone, 0},  // one entry, whose text is the next index bytes
      {87, 87, ReadErrorCode::kIndexCutShort, 83},
      {88, 90, ReadErrorCode::kIndexOverrun, 87},
      {91, 91, ReadErrorCode::kNone, 0},
      {92, 92, ReadErrorCode::kIndexCutShort, 88},
      {93, 101, ReadErrorCode::kIndexOverrun, 92},
  };
  std::size_t covered = 0;
  for (const Range& range : ranges) {
    for (std::size_t cut = range.from; cut <= range.to; ++cut, ++covered) {
      LanguageFile file;
      // The reader gets a view that ends at the cut, so the remaining bytes of the image cannot
      // help it.
      const auto error = ReadLanguageFile(std::span(image).first(cut), file);
      if (range.code == ReadErrorCode::kNone) {
        EXPECT_FALSE(error) << "cut at " << cut << ": " << error->message;
        continue;
      }
      ASSERT_TRUE(error) << "cut at " << cut;
      EXPECT_EQ(error->code, range.code) << "cut at " << cut << ": " << error->message;
      // A file that is too short is reported at its own end, which differs from cut to cut; the 0
      // in the table stands for that.
      EXPECT_EQ(error->offset, range.offset ? range.offset : cut) << "cut at " << cut;
    }
  }
  // The cut lengths 0 to 101 are 102 cases, as many as the image has bytes. A gap left when the
  // ranges are edited shows up here.
  EXPECT_EQ(covered, image.size());
}

TEST(ReadLanguageFile, RejectsAChangedByteInEveryCheckedField) {
  const auto original = ThreeEntries();
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
    ReadErrorCode code;  // kNone: still a sound file
    std::size_t offset;
  };
  // A bad signature is reported at the wrong byte itself, but a bad Version, Id or Offset at the
  // first byte of its field: changing byte 33 is reported at 32, byte 79 at 78. Id 0 is exempt
  // from the ascending order, and Count may hold anything. With the last Length at 5, the walk
  // takes "Ye" at 93 as a fourth Id and "sC" at 95 as its Offset; that Id is far above 500, yet
  // the Offset is what gets reported.
  const Case cases[] = {
      {"first signature byte", 0, 'q', ReadErrorCode::kBadSignature, 0},
      {"signature end mark", 31, 0x00, ReadErrorCode::kBadSignature, 31},
      {"Version low byte", 32, 0x11, ReadErrorCode::kBadVersion, 32},
      {"Version high byte", 33, 0x02, ReadErrorCode::kBadVersion, 32},
      {"ProgName length beyond 8", 34, 9, ReadErrorCode::kLengthBeyondRoom, 34},
      {"ProgName length 8", 34, 8, ReadErrorCode::kNone, 0},
      {"ProgName room byte", 40, 'x', ReadErrorCode::kNone, 0},
      {"LangId length beyond 3", 43, 4, ReadErrorCode::kLengthBeyondRoom, 43},
      {"LangId length 255", 43, 255, ReadErrorCode::kLengthBeyondRoom, 43},
      {"YesDef", 47, 0x0D, ReadErrorCode::kNone, 0},
      {"BrackLeft", 54, 0xFF, ReadErrorCode::kNone, 0},
      {"Enter length beyond 10", 55, 11, ReadErrorCode::kLengthBeyondRoom, 55},
      {"first reserved byte", 66, 1, ReadErrorCode::kReservedNotZero, 66},
      {"last reserved byte", 75, 0x80, ReadErrorCode::kReservedNotZero, 75},
      {"Count", 76, 0xFF, ReadErrorCode::kNone, 0},
      {"first Id above 500", 79, 0x02, ReadErrorCode::kIdTooLarge, 78},
      {"first Id 0", 78, 0x00, ReadErrorCode::kNone, 0},
      {"second Id equal to the first", 83, 0x01, ReadErrorCode::kIdsNotAscending, 83},
      {"third Id below the second", 88, 0x01, ReadErrorCode::kIdsNotAscending, 88},
      {"third Id 0 after non-zero ones", 88, 0x00, ReadErrorCode::kNone, 0},
      {"first Offset", 80, 0x01, ReadErrorCode::kOffsetNotChained, 80},
      {"first Offset high byte", 81, 0x01, ReadErrorCode::kOffsetNotChained, 80},
      {"third Offset", 90, 0x04, ReadErrorCode::kOffsetNotChained, 90},
      // A longer first text moves the chain: entry 1 now needs Offset 4.
      {"first Length", 82, 4, ReadErrorCode::kOffsetNotChained, 85},
      // A shorter last text leaves bytes the walk reads as a fourth entry ("esCa").
      {"last Length shorter", 92, 5, ReadErrorCode::kOffsetNotChained, 95},
      {"last Length longer", 92, 7, ReadErrorCode::kIndexOverrun, 92},
      {"a text byte", 100, 0x00, ReadErrorCode::kNone, 0},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so exactly one byte differs from the sound file.
    auto image = original;
    image[c.at] = c.value;
    LanguageFile file;
    const auto error = ReadLanguageFile(image, file);
    if (c.code == ReadErrorCode::kNone) {
      EXPECT_FALSE(error) << c.what << ": " << error->message;
      continue;
    }
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(error->code, c.code) << c.what << ": " << error->message;
    EXPECT_EQ(error->offset, c.offset) << c.what << ": " << error->message;
    // Messages must fit on one line, whatever field they are about.
    EXPECT_EQ(error->message.find('\n'), std::string::npos) << c.what;
  }
}

TEST(ReadLanguageFile, SaysWhatIsWrongInOneLine) {
  const auto original = ThreeEntries();
  // All-zero entries have Id 0, Offset 0 and Length 0, so they chain and break no rule of their
  // own. What remains to object to is that there are 501 of them.
  std::string many = kWorkedExample.substr(0, 78);
  for (int k = 0; k < 501; ++k) many += std::string(5, '\0');
  struct Case {
    std::vector<std::uint8_t> image;
    std::string message;
  };
  auto changed = [&](std::size_t at, std::uint8_t value) {
    auto image = original;
    image[at] = value;
    return image;
  };
  auto cut = [&](std::size_t size) {
    // `size` must not exceed the 102 bytes of the original.
    return std::vector(original.begin(), original.begin() + size);
  };
  // The largest size is 78 + 500 * 5 + 500 * 255 = 130078. The oversized image is all zeros, so
  // its signature is wrong too, and the message shows that the size is checked first. Byte 79 set
  // to 2 makes the Id 0x0201, which is 513. Cut at 90, two entries and the 3 bytes of "Yes" need
  // 78 + 10 + 3 = 91.
  const Case cases[] = {
      {cut(11), "the file has 11 bytes, a language file at least 78"},
      {std::vector<std::uint8_t>(130079, 0),
       "the file has 130079 bytes, a language file at most 130078"},
      {changed(0, 'q'), "signature byte is 0x71, a language file has 0x51"},
      {changed(32, 0x11), "Version is 0x0111, not 0x0110"},
      {changed(34, 9), "ProgName length 9 is beyond its room of 8"},
      {changed(43, 4), "LangId length 4 is beyond its room of 3"},
      {changed(55, 11), "Enter length 11 is beyond its room of 10"},
      {changed(67, 0x80), "reserved byte is 0x80, not 0"},
      {cut(80), "the file ends inside index entry 0 (2 of its 5 bytes)"},
      {changed(80, 1), "index entry 0: Offset 1 where the Lengths before it add up to 0"},
      {cut(90),
       "index entry 1: with its Length 0 the index and texts need 91 bytes, the file has 90"},
      {Bytes(many), "500 index entries and their texts end before the end of the file"},
      {changed(79, 0x02), "index entry 0: Id 513 is above 500"},
      {changed(83, 1), "index entry 1: Id 1 does not ascend from the Id 1 before it"},
  };
  for (const Case& c : cases) {
    LanguageFile file;
    const auto error = ReadLanguageFile(c.image, file);
    ASSERT_TRUE(error) << c.message;
    EXPECT_EQ(error->message, c.message);
  }
}

TEST(ReadLanguageFile, RejectsIndexesBeyondTheLimits) {
  // 501 empty entries: the index alone reaches the size only after entry 500.
  std::string image = kWorkedExample.substr(0, 78);
  for (int k = 0; k < 501; ++k) image += std::string(5, '\0');
  LanguageFile file;
  auto error = ReadLanguageFile(Bytes(image), file);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, ReadErrorCode::kTooManyEntries);
  // Entries are counted from 0, so this is where the 501st begins, the first one past the limit.
  EXPECT_EQ(error->offset, 78u + 5 * 500);

  const std::vector<std::uint8_t> too_large(kMaxLanguageFileSize + 1, 0);
  error = ReadLanguageFile(too_large, file);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, ReadErrorCode::kTooLarge);
}

TEST(ReadLanguageFile, NeverReadsBeyondWhatItIsGiven) {
  // Random damage to real files and random bytes: each image is given in a buffer of exactly its
  // size, so a read beyond it is a fault the sanitizers and the allocator see; an accepted image
  // always chains to its size.
  const auto original = ThreeEntries();
  std::mt19937 random(1987);
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::uint8_t> image = original;
    // Every fourth round uses random bytes, 0 to 399 of them, in place of a damaged real file.
    if (round % 4 == 0) {
      image.resize(random() % 400);
      for (auto& b : image) b = static_cast<std::uint8_t>(random());
      // Random bytes hardly ever begin with the signature. A real header on half of these images,
      // where they are long enough, lets them reach the walk over the index.
      if (image.size() >= 78 && round % 8 == 0) std::copy_n(original.begin(), 78, image.begin());
    } else {
      // One to three bytes are overwritten, and then up to two are cut from the end.
      for (int i = 0; i < 1 + round % 3; ++i) {
        image[random() % image.size()] = static_cast<std::uint8_t>(random());
      }
      image.resize(image.size() - random() % 3);
    }
    // A vector that was shrunk keeps its larger allocation, where a read past the end could go
    // unnoticed. This block ends where the image ends.
    const auto heap = std::make_unique<std::uint8_t[]>(image.size());
    std::copy(image.begin(), image.end(), heap.get());
    LanguageFile file;
    const auto error = ReadLanguageFile(std::span(heap.get(), image.size()), file);
    if (!error) {
      std::size_t end = 78 + 5 * file.entries().size();
      for (const auto& entry : file.entries()) end += entry.Length;
      EXPECT_EQ(end, image.size());
      // Acceptance has to agree with the search over all counts, which must find one n and no
      // second.
      EXPECT_EQ(ChainingCounts(image).size(), 1u);
    } else if (error->code == ReadErrorCode::kIndexCutShort ||
               error->code == ReadErrorCode::kOffsetNotChained ||
               error->code == ReadErrorCode::kIndexOverrun ||
               error->code == ReadErrorCode::kTooManyEntries) {
      // These four errors say that no number of entries fits, so the search must find none either.
      // Other errors are left out because an image with a bad Id or reserved byte may still chain.
      EXPECT_TRUE(ChainingCounts(image).empty()) << error->message;
    }
  }
}

TEST(ReadLanguageFileFromPath, RefusesWhatIsNoRegularFileAndHugeFilesFromTheirSize) {
  TempDir dir;
  LanguageFile file;
  struct Case {
    std::string path;
    ReadErrorCode code;
  };
  WriteFile(dir / "EDIT.ENG", kWorkedExample);
  // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a reader that
  // did not refuse it would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  {
    // 10 GB that take no room: the size alone rejects it.
    WriteFile(dir / "huge", "");
    // Extending a file this way leaves a hole instead of written blocks. The `LL` is needed
    // because 10 * 2^30 does not fit a 32-bit int.
    ASSERT_EQ(::truncate((dir / "huge").c_str(), 10LL << 30), 0);
  }
  const Case cases[] = {
      {dir / "EDIT.ENG", ReadErrorCode::kNone}, {dir / "missing", ReadErrorCode::kCannotOpen},
      {dir.path(), ReadErrorCode::kCannotOpen}, {dir / "fifo", ReadErrorCode::kCannotOpen},
      {dir / "huge", ReadErrorCode::kTooLarge},
  };
  for (const Case& c : cases) {
    // The same `file` serves all cases, so a call must cope with an object that an earlier call
    // filled or failed on.
    const auto error = ReadLanguageFile(c.path, file);
    EXPECT_EQ(error ? error->code : ReadErrorCode::kNone, c.code) << c.path;
  }
}

}  // namespace
}  // namespace mivota::test
