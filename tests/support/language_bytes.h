// Test support: language sources and language file bytes written out by hand, field by field,
// for exact comparisons.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace mivota::test {

// The fields of a header that a source can change, each as its exact bytes in the file.
struct HeaderFields {
  std::string_view prog_name;  // 9 bytes: length and 8 of room
  std::string_view lang_id;    // 4 bytes: length and 3 of room
  std::string_view settings;   // 8 bytes: YesDef NoDef StopDef YesNorm NoNorm StopNorm
                               //          BrackRight BrackLeft
  std::string_view enter;      // 11 bytes: length and 10 of room
  std::string_view count;      // 2 bytes, little-endian
};

// The 78 header bytes with `fields`, the fixed signature and version and a zero Reserved.
inline std::string HeaderBytes(const HeaderFields& fields) {
  EXPECT_EQ(fields.prog_name.size(), 9u);
  EXPECT_EQ(fields.lang_id.size(), 4u);
  EXPECT_EQ(fields.settings.size(), 8u);
  EXPECT_EQ(fields.enter.size(), 11u);
  EXPECT_EQ(fields.count.size(), 2u);
  std::string bytes = "Quorbantech language file v1.10\x1A";
  bytes += std::string_view("\x10\x01", 2);
  bytes += fields.prog_name;
  bytes += fields.lang_id;
  bytes += fields.settings;
  bytes += fields.enter;
  bytes += std::string(10, '\0');
  bytes += fields.count;
  return bytes;
}

// The header of a source that sets nothing.
inline std::string EmptyHeaderBytes() {
  using namespace std::string_view_literals;
  return HeaderBytes({"\0\0\0\0\0\0\0\0\0"sv, "\0\0\0\0"sv, "\0\0\0\0\0\0\0\0"sv,
                      "\0\0\0\0\0\0\0\0\0\0\0"sv, "\0\0"sv});
}

// A language source of `lines`, each ended by CR LF.
inline std::string SourceLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

}  // namespace mivota::test
