// The C API of mivota/langfile_c.h over ReadLanguageFile.
#include "mivota/langfile_c.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "langdata/layout.h"
#include "mivota/langfile.h"

// The C error codes are the C++ ones, number for number.
#define MIVOTA_SAME_CODE(c_code, cpp_code)                                   \
  static_assert(c_code == static_cast<int>(mivota::ReadErrorCode::cpp_code), \
                #c_code " is the number of ReadErrorCode::" #cpp_code)
// Report casts a ReadErrorCode straight to int, so the numbers must agree. A code without a line
// here is not compared: add one with each new code.
MIVOTA_SAME_CODE(MIVOTA_LANGFILE_OK, kNone);
MIVOTA_SAME_CODE(MIVOTA_LANGFILE_TOO_SHORT, kTooShort);
MIVOTA_SAME_CODE(MIVOTA_LANGFILE_TOO_LARGE, kTooLarge);
MIVOTA_SAME_CODE(MIVOTA_LANGFILE_BAD_SIGNATURE, kBadSignature);
MIVOTA_SAME_CODE(MIVOTA_LANGFILE_BAD_VERSION, kBadVersion);
MIVOTA_SAME_CODE(MIVOTA_LANGFILE_LENGTH_BEYOND_ROOM, kLengthBeyondRoom);
MIVOTA_SAME_CODE(MIVOTA_LANGFILE_RESERVED_NOT_ZERO, kReservedNotZero);
MIVOTA_SAME_CODE(MIVOTA_LANGFILE_INDEX_CUT_SHORT, kIndexCutShort);
MIVOTA_SAME_CODE(MIVOTA_LANGFILE_OFFSET_NOT_CHAINED, kOffsetNotChained);
MIVOTA_SAME_CODE(MIVOTA_LANGFILE_INDEX_OVERRUN, kIndexOverrun);
MIVOTA_SAME_CODE(MIVOTA_LANGFILE_TOO_MANY_ENTRIES, kTooManyEntries);
MIVOTA_SAME_CODE(MIVOTA_LANGFILE_ID_TOO_LARGE, kIdTooLarge);
MIVOTA_SAME_CODE(MIVOTA_LANGFILE_IDS_NOT_ASCENDING, kIdsNotAscending);
MIVOTA_SAME_CODE(MIVOTA_LANGFILE_CANNOT_OPEN, kCannotOpen);
MIVOTA_SAME_CODE(MIVOTA_LANGFILE_CANNOT_READ, kCannotRead);
MIVOTA_SAME_CODE(MIVOTA_LANGFILE_OUT_OF_MEMORY, kOutOfMemory);
MIVOTA_SAME_CODE(MIVOTA_LANGFILE_INVALID_ARGUMENT, kInvalidArgument);
#undef MIVOTA_SAME_CODE

// The rooms of the counted fields, copied whole into the C header.
static_assert(sizeof(mivota_langfile_header::prog_name) == mivota::kProgNameRoom);
// mivota_langfile_get_header copies by the size of the C array; a larger array than the C++ room
// would make memcpy read past it.
static_assert(sizeof(mivota_langfile_header::lang_id) == mivota::kLangIdRoom);
static_assert(sizeof(mivota_langfile_header::enter) == mivota::kEnterRoom);

// The object behind the C handle. The text pointers that Fill hands out lead into this file's
// strings, so they hold only until mivota_langfile_close deletes it.
struct mivota_langfile {
  mivota::LanguageFile file;
};

namespace {

// Copies an error into the caller's struct, or does nothing when the caller passed null. A message
// longer than the array is cut, and the last byte is kept for the ending zero.
void Report(mivota_langfile_error* error, const mivota::ReadError& from) {
  if (error == nullptr) return;
  error->code = static_cast<int>(from.code);
  error->offset = from.offset;
  const std::size_t n = std::min(from.message.size(), sizeof error->message - 1);
  std::memcpy(error->message, from.message.data(), n);
  error->message[n] = '\0';
}

// Takes over `file`: a failure deletes it and returns null, so the caller never gets a half-read
// file. Success overwrites `error` too, with a default ReadError, so that nothing of an earlier
// call stays in it.
mivota_langfile* Open(const mivota::ReadError* failure, mivota_langfile* file,
                      mivota_langfile_error* error) {
  if (failure != nullptr) {
    delete file;
    Report(error, *failure);
    return nullptr;
  }
  Report(error, mivota::ReadError{});
  return file;
}

// The common path of both open functions: allocate the handle, let `read` fill the LanguageFile
// inside it, then let Open decide whether the handle survives.
template <typename Read>
mivota_langfile* OpenWith(mivota_langfile_error* error, Read read) {
  // The nothrow form gives null when memory runs out, which becomes an error code for the C caller
  // instead of an exception.
  mivota_langfile* file = new (std::nothrow) mivota_langfile;
  if (file == nullptr) {
    Report(error, {mivota::ReadErrorCode::kOutOfMemory, 0, ""});
    return nullptr;
  }
  const std::optional<mivota::ReadError> failure = read(file->file);
  return Open(failure ? &*failure : nullptr, file, error);
}

// Copies the numbers but lends the texts: `text` and `line_text` point into `from`, which must
// outlive the use of `entry`.
void Fill(const mivota::LanguageFileEntry& from, mivota_langfile_entry* entry) {
  entry->id = from.Id;
  entry->offset = from.Offset;
  entry->length = from.Length;
  entry->text = reinterpret_cast<const unsigned char*>(from.Text.data());
  // LineText is the tail of Text, so its start follows from the two sizes. For "ab", 0x00, "cd",
  // 0x00, "hello", Text has 11 bytes and LineText 5, and line_text is text + 6.
  entry->line_text = reinterpret_cast<const unsigned char*>(from.Text.data()) +
                     (from.Text.size() - from.LineText.size());
  entry->line_text_length = from.LineText.size();
  entry->key_count = from.KeyTexts.size();
}

}  // namespace

extern "C" {

// A null path is refused here because a std::string must not be made from a null pointer.
mivota_langfile* mivota_langfile_open_path(const char* path, mivota_langfile_error* error) {
  if (path == nullptr) {
    Report(error, {mivota::ReadErrorCode::kInvalidArgument, 0, "no path"});
    return nullptr;
  }
  try {
    return OpenWith(error, [&](mivota::LanguageFile& file) {
      return mivota::ReadLanguageFile(std::string(path), file);
    });
  } catch (const std::bad_alloc&) {
    Report(error, {mivota::ReadErrorCode::kOutOfMemory, 0, ""});
    return nullptr;
  }
}

// Null with size 0 passes as an empty image, which the reader then refuses as too short. The texts
// are copied out of the buffer, so the caller may free it after the call.
mivota_langfile* mivota_langfile_open_buffer(const void* bytes, size_t size,
                                             mivota_langfile_error* error) {
  if (bytes == nullptr && size != 0) {
    Report(error, {mivota::ReadErrorCode::kInvalidArgument, 0, "no buffer"});
    return nullptr;
  }
  const std::span<const std::uint8_t> image(static_cast<const std::uint8_t*>(bytes), size);
  return OpenWith(
      error, [&](mivota::LanguageFile& file) { return mivota::ReadLanguageFile(image, file); });
}

// Null is allowed, as deleting a null pointer does nothing.
void mivota_langfile_close(mivota_langfile* file) { delete file; }

// With either pointer null, nothing is written. The rooms are copied without an ending zero being
// added, so a C caller must go by the length fields.
void mivota_langfile_get_header(const mivota_langfile* file, mivota_langfile_header* header) {
  if (file == nullptr || header == nullptr) return;
  const mivota::LanguageFileHeader& h = file->file.header();
  header->version = h.Version;
  // The number stored in the header, which counts text lines; for the number of index entries use
  // mivota_langfile_entry_count.
  header->count = h.Count;
  header->prog_name_length = h.ProgName.length;
  std::memcpy(header->prog_name, h.ProgName.room.data(), sizeof header->prog_name);
  header->lang_id_length = h.LangId.length;
  std::memcpy(header->lang_id, h.LangId.room.data(), sizeof header->lang_id);
  header->yes_def = h.YesDef;
  header->no_def = h.NoDef;
  header->stop_def = h.StopDef;
  header->yes_norm = h.YesNorm;
  header->no_norm = h.NoNorm;
  header->stop_norm = h.StopNorm;
  header->brack_right = h.BrackRight;
  header->brack_left = h.BrackLeft;
  header->enter_length = h.Enter.length;
  std::memcpy(header->enter, h.Enter.room.data(), sizeof header->enter);
}

size_t mivota_langfile_entry_count(const mivota_langfile* file) {
  return file == nullptr ? 0 : file->file.entries().size();
}

// Goes by position in the index, from 0, and so also reaches entries with Id 0, which
// mivota_langfile_find cannot. On a 0 return `entry` is left as it was.
int mivota_langfile_entry_at(const mivota_langfile* file, size_t index,
                             mivota_langfile_entry* entry) {
  if (file == nullptr || entry == nullptr || index >= file->file.entries().size()) return 0;
  Fill(file->file.entries()[index], entry);
  return 1;
}

// The range is tested before the cast to 16 bits, which would otherwise turn 65,537 into 1 and
// find the wrong string.
int mivota_langfile_find(const mivota_langfile* file, unsigned id, mivota_langfile_entry* entry) {
  if (file == nullptr || entry == nullptr || id > 0xFFFF) return 0;
  const mivota::LanguageFileEntry* found = file->file.Find(static_cast<std::uint16_t>(id));
  if (found == nullptr) return 0;
  Fill(*found, entry);
  return 1;
}

// Finds key text `key`, from 0, by walking the zeros in the entry's text. It needs no file
// argument, but the file must still be open. For "ab", 0x00, "cd", 0x00, "hi" and key 1, start
// moves to 3, the next zero is at 5 and the length is 2.
int mivota_langfile_key(const mivota_langfile_entry* entry, size_t key, const unsigned char** text,
                        size_t* length) {
  if (entry == nullptr || entry->text == nullptr || key >= entry->key_count) return 0;
  const unsigned char* start = entry->text;
  const unsigned char* end = entry->text + entry->length;
  // key_count is the number of zeros SplitText found, so with key below it each search meets a
  // zero and the + 1 stays within the text.
  for (size_t i = 0; i < key; ++i) start = std::find(start, end, 0) + 1;
  const unsigned char* zero = std::find(start, end, 0);
  // Either output may be null when the caller wants only the other.
  if (text != nullptr) *text = start;
  if (length != nullptr) *length = static_cast<size_t>(zero - start);
  return 1;
}

}  // extern "C"
