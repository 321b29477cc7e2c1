// Reading language files: the validating reader of the files mivotac writes, for programs that
// take their texts from them. A language file is a 78-byte header, an index of 5-byte entries
// (Id, Offset, Length) and the texts those entries locate; the number of entries is stored
// nowhere and is derived from the file's size (see ReadLanguageFile).
//
// The reader checks structure only: a file it accepts can be looked at safely, whatever its
// bytes. It never reads outside the image it is given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mivota/export.h"

namespace mivota {

// The sizes and limits of the layout. The compiler's own layout table is checked against each of
// them, and against the field sizes below, when the library is built.
inline constexpr std::size_t kLanguageHeaderSize = 78;
inline constexpr std::size_t kLanguageIndexEntrySize = 5;
inline constexpr std::size_t kMaxLanguageEntries = 500;
// 78 + 5 x 500 + 255 x 500: no language file is larger.
inline constexpr std::size_t kMaxLanguageFileSize = 130078;

// What makes a byte image no language file, and what can go wrong on the way to the bytes. The
// numbers are those of the C API (mivota/langfile_c.h).
enum class ReadErrorCode : int {
  kNone = 0,
  kTooShort = 1,          // fewer than the 78 bytes of the header
  kTooLarge = 2,          // more than 130,078 bytes
  kBadSignature = 3,      // bytes 0 to 31
  kBadVersion = 4,        // bytes 32 and 33 are not 0x0110
  kLengthBeyondRoom = 5,  // the length byte of ProgName, LangId or Enter exceeds its room
  kReservedNotZero = 6,   // bytes 66 to 75
  kIndexCutShort = 7,     // the file ends inside an index entry
  kOffsetNotChained = 8,  // an Offset is not the sum of the Lengths before it
  kIndexOverrun = 9,      // the index and its texts run past the end of the file
  kTooManyEntries = 10,   // the index would need more than 500 entries
  kIdTooLarge = 11,       // an Id above 500
  kIdsNotAscending = 12,  // a non-zero Id not above the non-zero Id before it
  kCannotOpen = 13,       // the file cannot be opened, or is no regular file
  kCannotRead = 14,       // reading the file failed
  kOutOfMemory = 15,      // no memory for the result
  kInvalidArgument = 16,  // a null pointer where the C API needs a value
};

struct ReadError {
  ReadErrorCode code = ReadErrorCode::kNone;
  std::size_t offset = 0;  // the byte where the fault lies (0 for kCannotOpen and kCannotRead)
  std::string message;     // one line without the offset, e.g. "Version is 0x0111, not 0x0110"
};

// A length byte and its room as they stand in the header: the room bytes beyond the length are
// kept too (a longer earlier value in the source leaves them behind).
template <std::size_t N>
struct CountedField {
  static constexpr std::size_t kRoom = N;
  std::uint8_t length = 0;  // at most N in a file the reader accepted
  std::array<std::uint8_t, N> room{};

  std::string_view view() const { return {reinterpret_cast<const char*>(room.data()), length}; }
};

// The 78 header bytes, field by field.
struct LanguageFileHeader {
  std::array<std::uint8_t, 32> Signature{};
  std::uint16_t Version = 0;
  CountedField<8> ProgName;
  CountedField<3> LangId;
  std::uint8_t YesDef = 0;
  std::uint8_t NoDef = 0;
  std::uint8_t StopDef = 0;
  std::uint8_t YesNorm = 0;
  std::uint8_t NoNorm = 0;
  std::uint8_t StopNorm = 0;
  std::uint8_t BrackRight = 0;
  std::uint8_t BrackLeft = 0;
  CountedField<10> Enter;
  std::array<std::uint8_t, 10> Reserved{};
  std::uint16_t Count = 0;  // the text lines of the source, modulo 65,536; not the entry count
};

// One index entry and its text.
struct LanguageFileEntry {
  std::uint16_t Id = 0;  // the string number, 1 to 500; 0 for a string only key lines made
  std::uint16_t Offset = 0;
  std::uint8_t Length = 0;
  std::string Text;                   // the Length bytes of the text area
  std::vector<std::string> KeyTexts;  // the parts of Text each ended by a 0x00, without it
  std::string LineText;               // what follows the last 0x00 (all of Text without one)
};

class LanguageFile {
 public:
  const LanguageFileHeader& header() const { return header_; }
  // In index order.
  const std::vector<LanguageFileEntry>& entries() const { return entries_; }

  // The entry of string number `id` (1 to 500) in constant time, or nullptr when the file has
  // none. Entries with Id 0 are found only through entries().
  MIVOTA_LANGFILE_API const LanguageFileEntry* Find(std::uint16_t id) const;

 private:
  friend MIVOTA_LANGFILE_API std::optional<ReadError> ReadLanguageFile(
      std::span<const std::uint8_t> image, LanguageFile& file);
  LanguageFileHeader header_;
  std::vector<LanguageFileEntry> entries_;
  std::array<std::uint16_t, kMaxLanguageEntries + 1> position_of_id_{};  // index + 1, 0: none
};

// Parses `image` into `file`. On success returns nothing; otherwise the first fault, in file
// order: size, signature, version, the three length bytes, the reserved bytes, the index, the
// Ids. After a failure `file` holds nothing to rely on.
//
// The entry count n is the only one for which the index entries chain their Offsets from 0
// (each the previous Offset plus the previous Length) and 78 + 5 x n + the sum of the Lengths
// is the file's size. There is never more than one such n: each further entry adds its 5 bytes
// and a Length of at least 0, so 5 x n + the sum grows strictly with n and meets the size at
// most once. The reader walks the entries until that sum reaches the size.
[[nodiscard]] MIVOTA_LANGFILE_API std::optional<ReadError> ReadLanguageFile(
    std::span<const std::uint8_t> image, LanguageFile& file);

// Reads the file at `path` and parses it. A file larger than a language file can be is rejected
// from its size without being read whole (kTooLarge); special files are refused (kCannotOpen).
[[nodiscard]] MIVOTA_LANGFILE_API std::optional<ReadError> ReadLanguageFile(const std::string& path,
                                                                            LanguageFile& file);

// The bytes of the file at `path`, at most kMaxLanguageFileSize + 1 of them, or the error.
[[nodiscard]] MIVOTA_LANGFILE_API std::optional<ReadError> ReadLanguageFileBytes(
    const std::string& path, std::vector<std::uint8_t>& bytes);

}  // namespace mivota
