// The writer and the reader of language files agree on every field: the writer's image of a record
// whose fields all hold bytes of their own, read back by the reader, holds each field where the
// layout table puts it, with the writer's bytes and the reader's value.
#include "langdata/layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "langdata/language_file.h"
#include "mivota/langfile.h"
#include "tests/support/run.h"

namespace mivota {
namespace {

using namespace std::string_literals;

// The bytes of a header member as the record holds them in memory.
template <typename T>
std::string MemberBytes(const T& member) {
  return std::string(reinterpret_cast<const char*>(&member), sizeof member);
}

std::string Le16Bytes(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

template <std::size_t N>
std::string FieldBytes(const CountedField<N>& field) {
  return static_cast<char>(field.length) + std::string(field.room.begin(), field.room.end());
}

std::string ByteOf(std::uint8_t value) { return std::string(1, static_cast<char>(value)); }

template <typename Array>
std::string ArrayBytes(const Array& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(Layout, TheWriterAndTheReaderAgreeOnEveryField) {
  LanguageRecord record;
  LanguageHeader& h = record.header;
  // Shorter values after longer ones leave room bytes behind, which both sides must keep.
  h.ProgName.Assign("LONGNAME");
  h.ProgName.Assign("AB");
  h.LangId.Assign("DEU");
  h.LangId.Assign("D");
  h.YesDef = 0x01;
  h.NoDef = 0x02;
  h.StopDef = 0x03;
  h.YesNorm = 0x04;
  h.NoNorm = 0x05;
  h.StopNorm = 0x06;
  h.BrackRight = 0x07;
  h.BrackLeft = 0x08;
  h.Enter.Assign("0123456789");
  h.Enter.Assign("x");
  SetHeaderCount(h, 0x1234);
  struct Entry {
    int slot;
    std::uint16_t id;
    std::string text;
  };
  const std::vector<Entry> entries = {{2, 0, "YN\0"s},
                                      {5, 5, ""},
                                      {7, 7, "Cancel"},
                                      {300, 300, std::string(255, '\xFF')},
                                      {500, 500, "z"}};
  for (const Entry& e : entries) {
    StringEntry& entry = NewStringEntry(record, e.slot);
    entry.Id = e.id;
    entry.Text.Assign(e.text);
  }

  std::vector<std::uint8_t> built;
  ASSERT_FALSE(BuildLanguageFile(record, built));
  const std::string image(built.begin(), built.end());
  LanguageFile file;
  const auto error = ReadLanguageFile(built, file);
  ASSERT_FALSE(error) << error->message;
  const LanguageFileHeader& r = file.header();

  struct Field {
    const char* name;
    LayoutField where;
    std::string written;  // the record's member as it lies in memory
    std::string read;     // the reader's value, as the bytes of the file
  };
  const Field fields[] = {
      {"Signature", kHeaderSignature, MemberBytes(h.Signature), ArrayBytes(r.Signature)},
      {"Version", kHeaderVersion, MemberBytes(h.Version), Le16Bytes(r.Version)},
      {"ProgName", kHeaderProgName, MemberBytes(h.ProgName), FieldBytes(r.ProgName)},
      {"LangId", kHeaderLangId, MemberBytes(h.LangId), FieldBytes(r.LangId)},
      {"YesDef", kHeaderYesDef, MemberBytes(h.YesDef), ByteOf(r.YesDef)},
      {"NoDef", kHeaderNoDef, MemberBytes(h.NoDef), ByteOf(r.NoDef)},
      {"StopDef", kHeaderStopDef, MemberBytes(h.StopDef), ByteOf(r.StopDef)},
      {"YesNorm", kHeaderYesNorm, MemberBytes(h.YesNorm), ByteOf(r.YesNorm)},
      {"NoNorm", kHeaderNoNorm, MemberBytes(h.NoNorm), ByteOf(r.NoNorm)},
      {"StopNorm", kHeaderStopNorm, MemberBytes(h.StopNorm), ByteOf(r.StopNorm)},
      {"BrackRight", kHeaderBrackRight, MemberBytes(h.BrackRight), ByteOf(r.BrackRight)},
      {"BrackLeft", kHeaderBrackLeft, MemberBytes(h.BrackLeft), ByteOf(r.BrackLeft)},
      {"Enter", kHeaderEnter, MemberBytes(h.Enter), FieldBytes(r.Enter)},
      {"Reserved", kHeaderReserved, MemberBytes(h.Reserved), ArrayBytes(r.Reserved)},
      {"Count", kHeaderCount, MemberBytes(h.Count), Le16Bytes(r.Count)},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    const std::string in_file = image.substr(f.where.offset, f.where.size);
    EXPECT_BYTES(in_file, f.written);
    EXPECT_BYTES(in_file, f.read);
  }
  // The values themselves, so that a field both sides misplace alike still shows.
  EXPECT_BYTES(image.substr(kHeaderProgName.offset, kHeaderProgName.size), "\2ABNGNAME");
  EXPECT_BYTES(image.substr(kHeaderLangId.offset, kHeaderLangId.size), "\1DEU");
  EXPECT_BYTES(image.substr(kHeaderYesDef.offset, kHeaderBrackLeft.end() - kHeaderYesDef.offset),
               "\1\2\3\4\5\6\7\x08");
  EXPECT_BYTES(image.substr(kHeaderEnter.offset, kHeaderEnter.size), "\1x123456789");
  EXPECT_BYTES(image.substr(kHeaderCount.offset, kHeaderCount.size), "\x34\x12");

  const std::size_t n = entries.size();
  ASSERT_EQ(file.entries().size(), n);
  std::size_t offset = 0;
  for (std::size_t k = 0; k < n; ++k) {
    SCOPED_TRACE("index entry " + std::to_string(k));
    const std::string entry = image.substr(IndexEntryAt(k), kIndexEntrySize);
    const LanguageFileEntry& read = file.entries()[k];
    EXPECT_BYTES(entry.substr(kEntryId.offset, kEntryId.size), Le16Bytes(entries[k].id));
    EXPECT_BYTES(entry.substr(kEntryOffset.offset, kEntryOffset.size),
                 Le16Bytes(static_cast<std::uint16_t>(offset)));
    EXPECT_BYTES(entry.substr(kEntryLength.offset, kEntryLength.size),
                 ByteOf(static_cast<std::uint8_t>(entries[k].text.size())));
    EXPECT_EQ(read.Id, entries[k].id);
    EXPECT_EQ(read.Offset, offset);
    EXPECT_EQ(read.Length, entries[k].text.size());
    EXPECT_BYTES(image.substr(TextAreaAt(n) + offset, entries[k].text.size()), entries[k].text);
    EXPECT_BYTES(read.Text, entries[k].text);
    offset += entries[k].text.size();
  }
  EXPECT_EQ(image.size(), TextAreaAt(n) + offset);
  FreeStringTable(record);
}

}  // namespace
}  // namespace mivota
