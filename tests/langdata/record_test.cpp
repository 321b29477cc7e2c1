// The language record: how it starts, how it is emptied for the next source, and the entries it
// keeps for that source.
#include "langdata/record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "langdata/language_file.h"
#include "tests/support/language_bytes.h"
#include "tests/support/run.h"

namespace mivota {
namespace {

std::string Image(const LanguageHeader& header) {
  const auto image = HeaderImage(header);
  return std::string(image.begin(), image.end());
}

TEST(LanguageRecord, StartsEmpty) {
  const LanguageRecord record;
  EXPECT_BYTES(Image(record.header), test::EmptyHeaderBytes());
  EXPECT_BYTES(Image(LanguageHeader{}), test::EmptyHeaderBytes());
  for (const auto& slot : record.slots) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(IndexEntryCount(record), 0u);
  std::vector<std::uint8_t> image;
  ASSERT_FALSE(BuildLanguageFile(record, image));
  EXPECT_BYTES(std::string(image.begin(), image.end()), test::EmptyHeaderBytes());
}

TEST(LanguageRecord, ResetHeaderLeavesNothingOfTheSourceBefore) {
  // Every byte set, room bytes beyond the lengths included.
  LanguageHeader header;
  std::memset(static_cast<void*>(&header), 0xA5, sizeof header);
  header.ProgName.Assign("LONGNAME");
  header.ProgName.Assign("AB");
  header.Enter.Assign("0123456789");
  header.Enter.Assign("");
  ResetHeader(header);
  EXPECT_BYTES(Image(header), test::EmptyHeaderBytes());
}

TEST(LanguageRecord, KeepsReleasedEntriesForItsNextSource) {
  struct Round {
    int first, last;  // the string numbers a source uses
  } rounds[] = {{1, 40}, {100, 139}, {461, 500}, {1, 10}};
  LanguageRecord record;
  LanguageRecord other;
  std::set<const StringEntry*> made;
  for (const Round& round : rounds) {
    SCOPED_TRACE("strings " + std::to_string(round.first) + " to " + std::to_string(round.last));
    ClearStringTable(record);
    ResetHeader(record.header);
    for (int number = round.first; number <= round.last; ++number) {
      StringEntry& entry = NewStringEntry(record, number);
      EXPECT_EQ(entry.Id, 0);
      EXPECT_EQ(entry.Text.size(), 0u);
      if (&round != &rounds[0]) {
        EXPECT_EQ(made.count(&entry), 1u) << "a new entry for " << number;
      }
      made.insert(&entry);
      entry.Id = static_cast<std::uint16_t>(number);
      entry.Text.Assign(std::string(255, 'x'));
    }
    EXPECT_EQ(made.size(), 40u);
    FreeStringTable(record);
    for (const auto& slot : record.slots) EXPECT_EQ(slot, nullptr);
    // Another record does not hand out this one's released entries.
    EXPECT_EQ(made.count(&NewStringEntry(other, 1)), 0u);
    FreeStringTable(other);
  }
}

TEST(LanguageRecord, AnOccupiedSlotKeepsItsEntryEmptied) {
  // Every slot filled and then each one asked for again, over three sources: the pool never
  // holds more entries than the slots, and a slot asked for twice has one entry, emptied.
  LanguageRecord record;
  for (int source = 0; source < 3; ++source) {
    SCOPED_TRACE("source " + std::to_string(source));
    ClearStringTable(record);
    for (const bool again : {false, true}) {
      for (int number = 1; number <= kMaxStringNumber; ++number) {
        StringEntry* const before = record.slots[static_cast<std::size_t>(number)];
        StringEntry& entry = NewStringEntry(record, number);
        if (again) {
          EXPECT_EQ(&entry, before) << number;
        }
        EXPECT_EQ(entry.Id, 0) << number;
        EXPECT_EQ(entry.Text.size(), 0u) << number;
        entry.Id = static_cast<std::uint16_t>(number);
        entry.Text.Assign(std::string(static_cast<std::size_t>(number % 256), 'k'));
      }
      EXPECT_EQ(record.pool.used, static_cast<std::size_t>(kMaxStringNumber));
      EXPECT_EQ(record.pool.made, static_cast<std::size_t>(kMaxStringNumber));
      EXPECT_EQ(IndexEntryCount(record), static_cast<std::size_t>(kMaxStringNumber));
    }
    FreeStringTable(record);
    EXPECT_EQ(IndexEntryCount(record), 0u);
  }
}

}  // namespace
}  // namespace mivota
