// ReadLanguageFile: the reader of the layout in langdata/layout.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "langdata/layout.h"
#include "mivota/langfile.h"

namespace mivota {
namespace {

// The public header states the layout for its readers on its own, without this table: each of its
// constants and field sizes is pinned to the table here.
static_assert(kLanguageHeaderSize == kHeaderSize);
static_assert(kLanguageIndexEntrySize == kIndexEntrySize);
static_assert(kMaxLanguageEntries == kMaxIndexEntries);
static_assert(kMaxLanguageFileSize == kMaxFileSize);
static_assert(sizeof(LanguageFileHeader::Signature) == kHeaderSignature.size);
static_assert(decltype(LanguageFileHeader::ProgName)::kRoom == kProgNameRoom);
static_assert(decltype(LanguageFileHeader::LangId)::kRoom == kLangIdRoom);
static_assert(decltype(LanguageFileHeader::Enter)::kRoom == kEnterRoom);
static_assert(sizeof(LanguageFileHeader::Reserved) == kHeaderReserved.size);

// Builds a ReadError with a printf-style message. The attribute lets the compiler check the
// arguments from the fourth on against the format, the third.
[[gnu::format(printf, 3, 4)]] ReadError Error(ReadErrorCode code, std::size_t offset,
                                              const char* format, ...) {
  char message[160];
  va_list args;
  va_start(args, format);
  // A message that does not fit is cut to 159 characters and still ends in a zero.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  return ReadError{code, offset, message};
}

// A view of the image that neither owns it nor checks positions. Parse checks the size before the
// header is read, and CountEntries checks the index before the texts are taken.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> image) : image_(image) {}
  std::size_t size() const { return image_.size(); }
  // Only for positions the caller has checked against size().
  std::uint8_t At(std::size_t i) const { return image_[i]; }
  // Reads bytes i and i + 1, so both must lie within the image.
  std::uint16_t Word(std::size_t i) const { return LoadLe16(image_.data() + i); }
  std::span<const std::uint8_t> Span(std::size_t from, std::size_t n) const {
    return image_.subspan(from, n);
  }

 private:
  std::span<const std::uint8_t> image_;
};

// Reads a length byte and the N bytes of room behind it. The whole room is kept, with the bytes
// beyond the length. ProgName has its length at byte 34 and its room at 35 to 42: a length of 8
// passes, 9 is refused.
template <std::size_t N>
std::optional<ReadError> ReadCounted(const Bytes& bytes, LayoutField layout, const char* name,
                                     CountedField<N>& field) {
  const std::size_t at = layout.offset;
  field.length = bytes.At(at);
  for (std::size_t i = 0; i < N; ++i) field.room[i] = bytes.At(at + 1 + i);
  if (field.length > N) {
    return Error(ReadErrorCode::kLengthBeyondRoom, at, "%s length %u is beyond its room of %zu",
                 name, static_cast<unsigned>(field.length), N);
  }
  return std::nullopt;
}

// Fills the header in file order and stops at the first fault, leaving later fields unread. It
// needs an image of at least kHeaderSize bytes.
std::optional<ReadError> ReadHeader(const Bytes& bytes, LanguageFileHeader& header) {
  for (std::size_t i = 0; i < kSignature.size(); ++i) {
    const std::size_t at = kHeaderSignature.offset + i;
    header.Signature[i] = bytes.At(at);
    // Compared byte by byte, so that the error can give the offset of the first byte that differs.
    if (bytes.At(at) != static_cast<std::uint8_t>(kSignature[i])) {
      return Error(ReadErrorCode::kBadSignature, at,
                   "signature byte is 0x%02X, a language file has 0x%02X", bytes.At(at),
                   static_cast<unsigned char>(kSignature[i]));
    }
  }
  header.Version = bytes.Word(kHeaderVersion.offset);
  if (header.Version != kVersion) {
    return Error(ReadErrorCode::kBadVersion, kHeaderVersion.offset, "Version is 0x%04X, not 0x%04X",
                 static_cast<unsigned>(header.Version), static_cast<unsigned>(kVersion));
  }
  if (auto e = ReadCounted(bytes, kHeaderProgName, "ProgName", header.ProgName)) return e;
  if (auto e = ReadCounted(bytes, kHeaderLangId, "LangId", header.LangId)) return e;
  header.YesDef = bytes.At(kHeaderYesDef.offset);
  header.NoDef = bytes.At(kHeaderNoDef.offset);
  header.StopDef = bytes.At(kHeaderStopDef.offset);
  header.YesNorm = bytes.At(kHeaderYesNorm.offset);
  header.NoNorm = bytes.At(kHeaderNoNorm.offset);
  header.StopNorm = bytes.At(kHeaderStopNorm.offset);
  header.BrackRight = bytes.At(kHeaderBrackRight.offset);
  header.BrackLeft = bytes.At(kHeaderBrackLeft.offset);
  if (auto e = ReadCounted(bytes, kHeaderEnter, "Enter", header.Enter)) return e;
  for (std::size_t i = 0; i < header.Reserved.size(); ++i) {
    const std::size_t at = kHeaderReserved.offset + i;
    header.Reserved[i] = bytes.At(at);
    if (header.Reserved[i] != 0) {
      return Error(ReadErrorCode::kReservedNotZero, at, "reserved byte is 0x%02X, not 0",
                   header.Reserved[i]);
    }
  }
  // Taken without a check: it counts text lines modulo 65,536, so it says nothing about the number
  // of index entries, which CountEntries has to work out.
  header.Count = bytes.Word(kHeaderCount.offset);
  return std::nullopt;
}

// Walks the index from its first entry until 78 + 5 x k + the sum of the first k Lengths reaches
// the file's size; that k is n. The sum grows by at least 5 with every entry, so no later k can
// meet the size again, and an Offset that breaks the chain before that point rules out every n.
std::optional<ReadError> CountEntries(const Bytes& bytes, std::size_t& n) {
  const std::size_t size = bytes.size();
  std::size_t texts = 0;  // the sum of the Lengths of the entries walked so far
  for (std::size_t k = 0;; ++k) {
    const std::size_t at = IndexEntryAt(k);
    // With two texts of 3 and 4 bytes the size is 78 + 10 + 7 = 95. The sum is 78 at k = 0, 83 + 3
    // = 86 at k = 1 and 88 + 7 = 95 at k = 2, so n is 2. A bare header of 78 bytes gives n = 0.
    if (at + texts == size) {
      n = k;
      return std::nullopt;
    }
    // k is at least 1 here, since at k = 0 the sum is kHeaderSize and Parse has refused smaller
    // files; k - 1 therefore cannot wrap.
    if (at + texts > size) {
      const std::size_t length_at = IndexEntryAt(k - 1) + kEntryLength.offset;
      return Error(ReadErrorCode::kIndexOverrun, length_at,
                   "index entry %zu: with its Length %u the index and texts need %zu bytes, the "
                   "file has %zu",
                   k - 1, static_cast<unsigned>(bytes.At(length_at)), at + texts, size);
    }
    // Tested after the match above, so that a file of exactly 500 entries still passes.
    if (k == kMaxIndexEntries) {
      return Error(ReadErrorCode::kTooManyEntries, at,
                   "%zu index entries and their texts end before the end of the file",
                   kMaxIndexEntries);
    }
    // Must come before the entry is read. The index ends below the file's size at this point, so
    // the error reports 1 to 4 bytes present.
    if (at + kIndexEntrySize > size) {
      return Error(ReadErrorCode::kIndexCutShort, at,
                   "the file ends inside index entry %zu (%zu of its %zu bytes)", k, size - at,
                   kIndexEntrySize);
    }
    const std::uint16_t offset = bytes.Word(at + kEntryOffset.offset);
    // The stored Offset has 16 bits while `texts` can grow beyond them, so a text that would begin
    // after byte 65,535 fails here as well.
    if (offset != texts) {
      return Error(ReadErrorCode::kOffsetNotChained, at + kEntryOffset.offset,
                   "index entry %zu: Offset %u where the Lengths before it add up to %zu", k,
                   static_cast<unsigned>(offset), texts);
    }
    texts += bytes.At(at + kEntryLength.offset);
  }
}

// Cuts Text at its zeros: what stands before each zero is a key text, the rest is LineText. "ab",
// 0x00, "hello" gives the key "ab" and the line text "hello"; without a zero all of Text is
// LineText. Keys are appended, so the entry must come with none.
void SplitText(LanguageFileEntry& entry) {
  std::string_view rest = entry.Text;
  for (std::size_t zero; (zero = rest.find('\0')) != std::string_view::npos;) {
    entry.KeyTexts.emplace_back(rest.substr(0, zero));
    rest.remove_prefix(zero + 1);
  }
  entry.LineText = rest;
}

// Checks the sizes, then reads the header, then finds n, then reads the entries. Each step relies
// on the one before: ReadHeader does no size check, and the text area cannot be located without n.
// After an error the outputs may be partly filled and must not be used.
std::optional<ReadError> Parse(std::span<const std::uint8_t> image, LanguageFileHeader& header,
                               std::vector<LanguageFileEntry>& entries,
                               std::array<std::uint16_t, kMaxIndexEntries + 1>& position) {
  const Bytes bytes(image);
  if (bytes.size() < kHeaderSize) {
    return Error(ReadErrorCode::kTooShort, bytes.size(),
                 "the file has %zu bytes, a language file at least %zu", bytes.size(), kHeaderSize);
  }
  if (bytes.size() > kMaxFileSize) {
    return Error(ReadErrorCode::kTooLarge, kMaxFileSize,
                 "the file has %zu bytes, a language file at most %zu", bytes.size(), kMaxFileSize);
  }
  if (auto e = ReadHeader(bytes, header)) return e;

  std::size_t n = 0;
  if (auto e = CountEntries(bytes, n)) return e;
  // Fresh entries and zeroed positions clear out what an earlier read into the same LanguageFile
  // left.
  entries.assign(n, LanguageFileEntry{});
  position.fill(0);
  const std::size_t text_area = TextAreaAt(n);
  std::uint16_t last_id = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t at = IndexEntryAt(k);
    LanguageFileEntry& entry = entries[k];
    entry.Id = bytes.Word(at + kEntryId.offset);
    entry.Offset = bytes.Word(at + kEntryOffset.offset);
    entry.Length = bytes.At(at + kEntryLength.offset);
    // Must come before Id is used as a subscript: `position` has places for 0 to 500 only.
    if (entry.Id > kMaxStringNumber) {
      return Error(ReadErrorCode::kIdTooLarge, at + kEntryId.offset,
                   "index entry %zu: Id %u is above %d", k, static_cast<unsigned>(entry.Id),
                   kMaxStringNumber);
    }
    // Entries with Id 0 may stand anywhere and repeat, so they skip the order check and get no
    // position. Ids 3, 0, 7 pass; 3, 7, 7 fail at the third entry, so no Id can take over another
    // entry's position.
    if (entry.Id != 0) {
      if (entry.Id <= last_id) {
        return Error(ReadErrorCode::kIdsNotAscending, at,
                     "index entry %zu: Id %u does not ascend from the Id %u before it", k,
                     static_cast<unsigned>(entry.Id), static_cast<unsigned>(last_id));
      }
      last_id = entry.Id;
      // Stored as k + 1, so that 0 can mean "no such string"; Find takes the 1 off again.
      position[entry.Id] = static_cast<std::uint16_t>(k + 1);
    }
    // No check is needed here: CountEntries has shown that the Offsets chain and that the last
    // text ends exactly at the end of the file.
    const auto text = bytes.Span(text_area + entry.Offset, entry.Length);
    entry.Text.assign(text.begin(), text.end());
    SplitText(entry);
  }
  return std::nullopt;
}

}  // namespace

// Looks the id up in the table that Parse filled, without a search. The range tests stand before
// the subscript on purpose. Returns null for 0, for numbers above 500 and for strings not in the
// file. The pointer leads into entries_, so another read into this file may make it invalid.
const LanguageFileEntry* LanguageFile::Find(std::uint16_t id) const {
  if (id == 0 || id > kMaxStringNumber || position_of_id_[id] == 0) return nullptr;
  return &entries_[position_of_id_[id] - 1u];
}

// Parses an image already in memory. Running out of memory for entries or texts becomes an error
// code instead of an exception.
std::optional<ReadError> ReadLanguageFile(std::span<const std::uint8_t> image, LanguageFile& file) {
  try {
    return Parse(image, file.header_, file.entries_, file.position_of_id_);
  } catch (const std::bad_alloc&) {
    return ReadError{ReadErrorCode::kOutOfMemory, 0, "out of memory"};
  }
}

// Reads the raw bytes of a file without looking at its layout; the size limit is the only language
// file rule applied here.
std::optional<ReadError> ReadLanguageFileBytes(const std::string& path,
                                               std::vector<std::uint8_t>& bytes) {
  // Non-blocking, so that opening a FIFO cannot hang; only regular files are read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return ReadError{ReadErrorCode::kCannotOpen, 0,
                     std::string("cannot open: ") + std::strerror(errno)};
  }
  struct stat st {};
  // From here on a fault is kept in `error` rather than returned, so that the branches below all
  // lead to the one close.
  std::optional<ReadError> error;
  // Asks about the open descriptor, not the path, so the file examined is the one that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = ReadError{ReadErrorCode::kCannotOpen, 0, "cannot open: not a regular file"};
  } else if (static_cast<std::uint64_t>(st.st_size) > kMaxFileSize) {
    error = Error(ReadErrorCode::kTooLarge, kMaxFileSize,
                  "the file has %llu bytes, a language file at most %zu",
                  static_cast<unsigned long long>(st.st_size), kMaxFileSize);
  } else {
    try {
      // The size may change while the file is read: never take more than one byte too many.
      bytes.assign(kMaxFileSize + 1, 0);
      std::size_t got = 0;
      // read may deliver less than was asked for, so it is repeated until it returns 0 at the end
      // of the file or the buffer is full. A file that grew fills all 130,079 bytes, and Parse
      // then refuses it as too large.
      while (got < bytes.size()) {
        const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
        // A signal interrupted the call before any byte came: try again at the same position.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
          error = ReadError{ReadErrorCode::kCannotRead, 0,
                            std::string("cannot read: ") + std::strerror(errno)};
          break;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
      }
      // Cuts off the unused zeros. Parse takes the vector's size as the file's size and would
      // otherwise refuse any file as too large.
      bytes.resize(got);
    } catch (const std::bad_alloc&) {
      error = ReadError{ReadErrorCode::kOutOfMemory, 0, "out of memory"};
    }
  }
  ::close(fd);
  return error;
}

// If the bytes cannot be read, `file` is left untouched. The local buffer may go at the end, as
// Parse copies what it keeps.
std::optional<ReadError> ReadLanguageFile(const std::string& path, LanguageFile& file) {
  std::vector<std::uint8_t> bytes;
  if (auto error = ReadLanguageFileBytes(path, bytes)) return error;
  return ReadLanguageFile(bytes, file);
}

}  // namespace mivota
