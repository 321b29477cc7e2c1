/*
 * Checks how a language record in memory becomes the bytes of a language file. The tests fill a
 * record slot by slot, build its image and compare it with bytes written out by hand: the header,
 * a 5-byte index entry for each occupied slot, then the texts without gaps. The header is written
 * as the record holds it, Count included, so a test that wants a certain Count sets it. Offsets
 * have 16 bits, so the last tests probe texts that begin at or just past 65,535, both through the
 * measuring function and through the build.
 */
#include "langdata/language_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/language_bytes.h"
#include "tests/support/run.h"

namespace mivota {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

std::string Bytes(const std::vector<std::uint8_t>& image) {
  return std::string(image.begin(), image.end());
}

// A record fresh from the reset, with the given entries: slot number, Id, text.
struct Entry {
  // Slot and Id are given separately because a slot can be occupied while its Id is still 0.
  int slot;
  std::uint16_t id;
  std::string text;
};
std::unique_ptr<LanguageRecord> MakeRecord(const std::vector<Entry>& entries) {
  auto record = std::make_unique<LanguageRecord>();
  for (const Entry& e : entries) {
    StringEntry& entry = NewStringEntry(*record, e.slot);
    entry.Id = e.id;
    entry.Text.Assign(e.text);
  }
  return record;
}

// The image of `record`, which must build.
std::string Build(const LanguageRecord& record) {
  std::vector<std::uint8_t> image;
  const auto failure = BuildLanguageFile(record, image);
  // EXPECT, because a fatal assertion cannot be used in a function that returns a value.
  EXPECT_FALSE(failure.has_value());
  return Bytes(image);
}

TEST(BuildLanguageFile, WorkedExample) {
  auto record = MakeRecord({{1, 1, "Yes"}, {3, 3, "Cancel"}});
  LanguageHeader& h = record->header;
  h.ProgName.Assign("EDIT");
  h.LangId.Assign("ENG");
  h.YesDef = 0x59;
  h.NoDef = 0x4E;
  h.StopDef = 0x53;
  h.YesNorm = 0x59;
  h.NoNorm = 0x4E;
  h.StopNorm = 0x53;
  h.BrackRight = 0x5D;
  h.BrackLeft = 0x5B;
  h.Enter.Assign("Return");
  // The build does not count the entries itself; without this call the Count bytes would not
  // follow from the two strings.
  SetHeaderCount(h, 2);

  // The `s` suffix covers the whole joined literal, so its NUL bytes are kept. Splitting it into
  // pieces also ends each hex escape before a following letter could be read as another digit.
  const std::string expected =
      "Quorbantech language file v1.10\x1A"  // 0: Signature
      "\x10\x01"                             // 32: Version 0x0110
      "\4EDIT\0\0\0\0"                       // 34: ProgName
      "\3ENG"                                // 43: LangId
      "\x59\x4E\x53\x59\x4E\x53\x5D\x5B"     // 47: YesDef to BrackLeft
      "\6Return\0\0\0\0"                     // 55: Enter
      "\0\0\0\0\0\0\0\0\0\0"                 // 66: Reserved
      "\x02\x00"                             // 76: Count 2
      "\x01\x00\x00\x00\x03"                 // 78: Id 1, Offset 0, Length 3
      "\x03\x00\x03\x00\x06"                 // 83: Id 3, Offset 3, Length 6
      "YesCancel"s;                          // 88: the texts
  ASSERT_EQ(expected.size(), 97u);
  EXPECT_BYTES(Build(*record), expected);
}

TEST(BuildLanguageFile, WithoutEntriesIsTheHeaderAlone) {
  auto record = MakeRecord({});
  EXPECT_BYTES(Build(*record), test::EmptyHeaderBytes());
}

TEST(BuildLanguageFile, IndexesEveryOccupiedSlotInSlotOrder) {
  // Slot 2 only key lines touched (Id 0); slots 4, 9 and 500 are empty texts, 500 the last entry.
  auto record = MakeRecord(
      {{500, 500, ""}, {2, 0, "YN\0"s}, {4, 4, ""}, {7, 7, "ab"}, {9, 9, ""}, {12, 12, "\0\xFF"s}});
  // Each Offset is the sum of the Lengths before it: 0, 3, 3, 5, 5, 7. Ids are stored low byte
  // first, so 500 is F4 01. The entries were handed over out of order, and the header is still
  // that of an empty record.
  const std::string expected = test::EmptyHeaderBytes() +
                               "\x00\x00\x00\x00\x03"  // slot 2: Id 0, Offset 0, Length 3
                               "\x04\x00\x03\x00\x00"  // slot 4: shares Offset 3
                               "\x07\x00\x03\x00\x02"  // slot 7: Offset 3, Length 2
                               "\x09\x00\x05\x00\x00"  // slot 9: shares Offset 5
                               "\x0C\x00\x05\x00\x02"  // slot 12: Offset 5, Length 2
                               "\xF4\x01\x07\x00\x00"  // slot 500: the end of the texts
                               "YN\0"
                               "ab"
                               "\0\xFF"s;
  EXPECT_BYTES(Build(*record), expected);
}

TEST(BuildLanguageFile, TakesTheHeaderAsItIsWithItsRoomBytes) {
  auto record = MakeRecord({});
  record->header.ProgName.Assign("LONGNAME");
  record->header.ProgName.Assign("AB");
  // With no entries this Count is plainly untrue, and it still has to appear in the image
  // unchanged.
  SetHeaderCount(record->header, 0xFFFF);
  const std::string image = Build(*record);
  ASSERT_EQ(image.size(), kHeaderSize);
  EXPECT_EQ(image.substr(34, 9), "\2ABNGNAME");
  EXPECT_EQ(image.substr(76, 2), "\xFF\xFF");
}

// Texts of 255 bytes, `full` of them, then the given further texts.
std::unique_ptr<LanguageRecord> LargeRecord(int full, const std::vector<std::string>& more) {
  // Slots are filled without gaps from 1, each Id equal to its slot number.
  std::vector<Entry> entries;
  int slot = 1;
  for (; slot <= full; ++slot) {
    entries.push_back({slot, static_cast<std::uint16_t>(slot), std::string(255, 'x')});
  }
  for (const std::string& text : more) {
    entries.push_back({slot, static_cast<std::uint16_t>(slot), text});
    ++slot;
  }
  return MakeRecord(entries);
}

TEST(BuildLanguageFile, EveryTextMustBeginWithinTheOffsetRange) {
  // The limit is on where a text begins, not where it ends. 257 full texts take 257 * 255 = 65,535
  // bytes, the highest Offset 16 bits can hold, so the 258th text fits at any length. After it
  // even an empty text is refused, because its entry needs an Offset too.
  struct Case {
    int full;
    std::vector<std::string> more;
    bool fits;
    const char* what;
    std::size_t beyond_number, beyond_offset;  // the first string past the limit, if it is passed
    std::size_t text_area;
  } cases[] = {
      {258, {}, true, "the 258th text begins at 65,535", 0, 0, 65790},
      {259, {}, false, "the 259th text would begin at 65,790", 259, 65790, 66045},
      {257, {""}, true, "an empty last text at 65,535", 0, 0, 65535},
      {257, {"x", ""}, false, "an empty last text at 65,536", 259, 65536, 65536},
      {257, {"x"}, true, "a one-byte text at 65,535", 0, 0, 65536},
      {500, {}, false, "a full table", 259, 65790, 127500},
  };
  for (const Case& c : cases) {
    auto record = LargeRecord(c.full, c.more);
    const TextArea area = MeasureTextArea(*record);
    // The size covers all texts, also those past the limit: the full table measures 500 * 255 =
    // 127,500 although string 259 is already beyond.
    EXPECT_EQ(area.size, c.text_area) << c.what;
    EXPECT_EQ(area.beyond_limit.has_value(), !c.fits) << c.what;
    if (area.beyond_limit) {
      EXPECT_EQ(area.beyond_limit->number, c.beyond_number) << c.what;
      EXPECT_EQ(area.beyond_limit->offset, c.beyond_offset) << c.what;
    }
    std::vector<std::uint8_t> image;
    const auto failure = BuildLanguageFile(*record, image);
    if (c.fits) {
      EXPECT_FALSE(failure.has_value()) << c.what;
      const std::size_t n = static_cast<std::size_t>(c.full) + c.more.size();
      // Checked first because substr throws when its start lies beyond the end of the string.
      ASSERT_GE(image.size(), kHeaderSize + 5 * n) << c.what;
      // The last index entry.
      EXPECT_EQ(Bytes(image).substr(kHeaderSize + 5 * (n - 1) + 2, 2), "\xFF\xFF") << c.what;
      EXPECT_EQ(image.size(), kHeaderSize + 5 * n + c.text_area) << c.what;
    } else {
      ASSERT_TRUE(failure.has_value()) << c.what;
      EXPECT_EQ(failure->message, Message::kFileTooLarge) << c.what;
      // A refused record leaves no partial image behind that a caller could write out.
      EXPECT_TRUE(image.empty()) << c.what;
    }
  }
}

}  // namespace
}  // namespace mivota
