// The C API over the reader: opening from a buffer and a path, lookups, header fields, errors.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "mivota/langfile_c.h"
#include "tests/support/run.h"

namespace mivota::test {
namespace {

// The returned path lies inside `dir`, so the caller keeps `dir` alive while using it. mivotac
// names the file after the last PROGNAME and LANGID, upper-cased: "ed" and "eng" give ED.ENG.
// String 1 has a text and two keys, string 4 a key alone, string 9 a text alone.
std::string CompileExample(const TempDir& dir) {
  WriteFile(dir / "S.TXT",
            "PROGNAME: \"longname\"\r\nPROGNAME: \"ed\"\r\nLANGID: \"eng\"\r\nYESDEF: \"j\"\r\n"
            "ENTER: \"Return\"\r\n1: \"Yes\"\r\n1+ \"y\"\r\n1+ \"j\"\r\n4+ \"k\"\r\n9: \"No\"\r\n");
  EXPECT_EQ(RunMivotac(dir.path(), {"S.TXT"}).status, 0);
  return dir / "ED.ENG";
}

TEST(LangfileC, ReadsHeaderEntriesAndKeys) {
  TempDir dir;
  const std::string bytes = ReadFile(CompileExample(dir)).value();
  mivota_langfile_error error;
  mivota_langfile* file = mivota_langfile_open_buffer(bytes.data(), bytes.size(), &error);
  ASSERT_NE(file, nullptr) << error.message;
  EXPECT_EQ(error.code, MIVOTA_LANGFILE_OK);

  mivota_langfile_header header;
  mivota_langfile_get_header(file, &header);
  EXPECT_EQ(header.version, 0x0110u);
  EXPECT_EQ(header.count, 2u);
  // The earlier "longname" left LONGNAME in the room and "ed" then replaced its first two bytes;
  // the length of 2 tells which part counts.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header.prog_name), 8), "EDNGNAME");
  EXPECT_EQ(header.prog_name_length, 2);
  EXPECT_EQ(header.yes_def, 'j');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header.enter), header.enter_length), "Return");

  // One more than the header's Count of 2, because string 4, which has no text line, still takes
  // an index entry.
  EXPECT_EQ(mivota_langfile_entry_count(file), 3u);
  mivota_langfile_entry entry;
  ASSERT_EQ(mivota_langfile_find(file, 1, &entry), 1);
  // The keys come first, the later key line in front, each ended by a NUL, then the line text: 2 +
  // 2 + 3 = 7 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.text), entry.length),
            std::string("J\0Y\0Yes", 7));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.line_text), entry.line_text_length),
            "Yes");
  ASSERT_EQ(entry.key_count, 2u);
  const unsigned char* key;
  std::size_t length;
  ASSERT_EQ(mivota_langfile_key(&entry, 1, &key, &length), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(key), length), "Y");
  EXPECT_EQ(mivota_langfile_key(&entry, 2, &key, &length), 0);

  ASSERT_EQ(mivota_langfile_entry_at(file, 1, &entry), 1);
  EXPECT_EQ(entry.id, 0u);  // key lines only
  // String 1 fills bytes 0 to 6 of the text area, so the next text begins at 7.
  EXPECT_EQ(entry.offset, 7u);
  EXPECT_EQ(mivota_langfile_entry_at(file, 3, &entry), 0);
  // Looking up 0 must not find the key-only entry, although its Id is 0, and 4 must not find it by
  // its source number.
  for (const unsigned absent : {0u, 4u, 500u, 501u, 70000u}) {
    EXPECT_EQ(mivota_langfile_find(file, absent, &entry), 0) << absent;
  }
  mivota_langfile_close(file);
}

TEST(LangfileC, ReportsWhyAFileCannotBeOpened) {
  TempDir dir;
  const std::string path = CompileExample(dir);
  std::string bytes = ReadFile(path).value();
  bytes[43] = 4;  // LangId length
  WriteFile(dir / "BAD", bytes);

  struct Case {
    std::string path;
    int code;
    std::size_t offset;
    const char* message;
  };
  const Case cases[] = {
      {dir / "BAD", MIVOTA_LANGFILE_LENGTH_BEYOND_ROOM, 43,
       "LangId length 4 is beyond its room of 3"},
      {dir / "missing", MIVOTA_LANGFILE_CANNOT_OPEN, 0, "cannot open: No such file or directory"},
      {dir.path(), MIVOTA_LANGFILE_CANNOT_OPEN, 0, "cannot open: not a regular file"},
  };
  for (const Case& c : cases) {
    mivota_langfile_error error;
    // The fill makes a field that the call leaves unwritten show up, where a leftover zero could
    // pass by chance.
    std::memset(&error, 0x55, sizeof error);
    EXPECT_EQ(mivota_langfile_open_path(c.path.c_str(), &error), nullptr) << c.path;
    EXPECT_EQ(error.code, c.code) << c.path;
    EXPECT_EQ(error.offset, c.offset) << c.path;
    EXPECT_STREQ(error.message, c.message);
  }

  mivota_langfile_error error;
  EXPECT_EQ(mivota_langfile_open_path(nullptr, &error), nullptr);
  EXPECT_EQ(error.code, MIVOTA_LANGFILE_INVALID_ARGUMENT);
  // A null buffer of size 0 counts as an empty file, not as a wrong argument.
  EXPECT_EQ(mivota_langfile_open_buffer(nullptr, 0, &error), nullptr);
  EXPECT_EQ(error.code, MIVOTA_LANGFILE_TOO_SHORT);
  // `bytes` still holds the bad length, so this open fails with nowhere to report the reason.
  EXPECT_EQ(mivota_langfile_open_buffer(bytes.data(), bytes.size(), nullptr), nullptr);

  mivota_langfile* file = mivota_langfile_open_path(path.c_str(), nullptr);
  ASSERT_NE(file, nullptr);
  mivota_langfile_close(file);
  mivota_langfile_close(nullptr);
}

}  // namespace
}  // namespace mivota::test
