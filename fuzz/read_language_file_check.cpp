/*
 * Judges the language file reader on fuzzer bytes by comparing it with independent answers.
 * CheckReadLanguageFile parses the image and sets the verdict against IsLanguageFile, which works
 * from the raw bytes. For an accepted image CheckAccepted tests the parsed value, writes it out
 * again and, where RebuildRecord finds slots, sends it through a record and BuildLanguageFile.
 * CheckCApi runs last, for refused and accepted images alike, and holds the C functions to the
 * reader's result. The first difference is returned as text.
 */
#include "fuzz/read_language_file_check.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "fuzz/image_check.h"
#include "langdata/language_file.h"
#include "langdata/record.h"
#include "mivota/langfile.h"
#include "mivota/langfile_c.h"

namespace mivota::fuzz {
namespace {

// Low byte first: the bytes 0x10 0x01 give 0x0110. There is no bounds check, so a caller must know
// that at + 1 lies inside the image.
std::uint16_t Le16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Whether `image` is a language file, decided from the layout by trying every entry count in
// turn, rather than by the reader's walk.
bool IsLanguageFile(std::span<const std::uint8_t> image) {
  const std::size_t size = image.size();
  // Comes first because the tests below read fixed header offsets without looking at the size
  // again.
  if (size < kLanguageHeaderSize || size > kMaxLanguageFileSize) return false;
  if (std::memcmp(image.data(), kSignature.data(), kSignature.size()) != 0) return false;
  if (Le16(image, 32) != kVersion) return false;
  // The length bytes follow from the field sizes: ProgName at 32 + 2 = 34, LangId at 34 + 1 + 8 =
  // 43, then 3 room bytes and eight single bytes lead to Enter at 55. Its 10 room bytes end before
  // 66, where the reserved bytes begin.
  if (image[34] > 8 || image[43] > 3 || image[55] > 10) return false;
  for (std::size_t i = 66; i < 76; ++i) {
    if (image[i] != 0) return false;
  }
  // For each n, `entry` is both the end of an index of n entries and the place where entry n would
  // start; `sum` is the Lengths so far. With size 86 and a first Length of 3, n = 0 gives 78,
  // entry 0 is read, and n = 1 gives 83 + 3 = 86, a match.
  std::size_t n = 0, sum = 0;
  bool found = false;
  for (; n <= kMaxLanguageEntries; ++n) {
    const std::size_t entry = kLanguageHeaderSize + kLanguageIndexEntrySize * n;
    if (entry + sum == size) {
      found = true;
      break;
    }
    // Must precede the reads below: it keeps a 501st entry from being read, and an entry that the
    // image does not hold in full.
    if (n == kMaxLanguageEntries || entry + kLanguageIndexEntrySize > size) break;
    // `sum` is not reduced to 16 bits, so once it passes 65,535 no Offset can equal it and a
    // further entry ends the search.
    if (Le16(image, entry + 2) != sum) break;
    sum += image[entry + 4];
  }
  if (!found) return false;
  // An Id of 0 is skipped without resetting `last`: 3, 0, 5 passes, but 3, 0, 3 does not.
  unsigned last = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const unsigned id = Le16(image, kLanguageHeaderSize + kLanguageIndexEntrySize * k);
    if (id > kMaxLanguageEntries) return false;
    if (id != 0 && id <= last) return false;
    if (id != 0) last = id;
  }
  return true;
}

// Writes the whole room, not just `length` bytes, because the bytes beyond the length belong to
// the image and must come back unchanged.
template <std::size_t N>
void PutCounted(std::vector<std::uint8_t>& out, const CountedField<N>& field) {
  out.push_back(field.length);
  out.insert(out.end(), field.room.begin(), field.room.end());
}

void PutWord(std::vector<std::uint8_t>& out, std::uint16_t word) {
  out.push_back(static_cast<std::uint8_t>(word));
  out.push_back(static_cast<std::uint8_t>(word >> 8));
}

// The parsed value written out field by field, in the layout of langdata/language_file.h.
std::vector<std::uint8_t> WriteOut(const LanguageFile& file) {
  const LanguageFileHeader& h = file.header();
  std::vector<std::uint8_t> out(h.Signature.begin(), h.Signature.end());
  PutWord(out, h.Version);
  PutCounted(out, h.ProgName);
  PutCounted(out, h.LangId);
  // The order of this list is the order of the bytes in the file, offsets 47 to 54.
  for (const std::uint8_t c :
       {h.YesDef, h.NoDef, h.StopDef, h.YesNorm, h.NoNorm, h.StopNorm, h.BrackRight, h.BrackLeft}) {
    out.push_back(c);
  }
  PutCounted(out, h.Enter);
  out.insert(out.end(), h.Reserved.begin(), h.Reserved.end());
  PutWord(out, h.Count);
  // Two passes, since the whole index stands before the first text.
  for (const LanguageFileEntry& entry : file.entries()) {
    PutWord(out, entry.Id);
    PutWord(out, entry.Offset);
    out.push_back(entry.Length);
  }
  for (const LanguageFileEntry& entry : file.entries()) {
    out.insert(out.end(), entry.Text.begin(), entry.Text.end());
  }
  return out;
}

template <std::size_t N>
void SetCounted(CountedString<N>& to, const CountedField<N>& from) {
  std::memcpy(to.data(), from.room.data(), N);
  to.SetLength(from.length);
}

// Releases the record's entries however the check ends.
struct RecordOwner {
  std::unique_ptr<LanguageRecord> record = std::make_unique<LanguageRecord>();
  // The destructor body runs before the member `record` is destroyed, so the entries are released
  // while the record still exists.
  ~RecordOwner() { FreeStringTable(*record); }
};

// A language record that gives `file` again: the header, and each entry in the slot of its Id or,
// with Id 0, in the next slot above its predecessor's. False when an entry of Id 0 finds no free
// slot below the next non-zero Id (no record can then give the file).
bool RebuildRecord(const LanguageFile& file, LanguageRecord& record) {
  const LanguageFileHeader& h = file.header();
  LanguageHeader& header = record.header;
  std::memcpy(header.Signature.data(), h.Signature.data(), h.Signature.size());
  header.Version = {static_cast<std::uint8_t>(h.Version),
                    static_cast<std::uint8_t>(h.Version >> 8)};
  SetCounted(header.ProgName, h.ProgName);
  SetCounted(header.LangId, h.LangId);
  header.YesDef = h.YesDef;
  header.NoDef = h.NoDef;
  header.StopDef = h.StopDef;
  header.YesNorm = h.YesNorm;
  header.NoNorm = h.NoNorm;
  header.StopNorm = h.StopNorm;
  header.BrackRight = h.BrackRight;
  header.BrackLeft = h.BrackLeft;
  SetCounted(header.Enter, h.Enter);
  header.Reserved = h.Reserved;
  // Count is carried over from the header, not computed from the entries, as the two numbers may
  // differ.
  SetHeaderCount(header, h.Count);

  const auto& entries = file.entries();
  int previous = 0;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    int number = entries[k].Id;
    if (number == 0) {
      // The free slots end below the next non-zero Id, or at kMaxStringNumber when none follows.
      // Ids 0, 0, 3 take slots 1, 2, 3; with 0, 0, 2 the second entry would need slot 2, which is
      // taken, and the result is false.
      int next = kMaxStringNumber + 1;
      for (std::size_t later = k + 1; later < entries.size(); ++later) {
        if (entries[later].Id != 0) {
          next = entries[later].Id;
          break;
        }
      }
      if (previous + 1 >= next) return false;
      number = previous + 1;
    }
    StringEntry& slot = NewStringEntry(record, number);
    // The slot keeps the Id of the file, so an entry of Id 0 stays 0 although its slot number is
    // not.
    slot.Id = entries[k].Id;
    slot.Text.Assign(entries[k].Text);
    previous = number;
  }
  return true;
}

std::string CheckAccepted(std::span<const std::uint8_t> image, const LanguageFile& file) {
  const LanguageFileHeader& h = file.header();
  // view() takes `length` bytes from the room without a check, so a larger length would reach past
  // the array.
  if (h.ProgName.length > 8 || h.LangId.length > 3 || h.Enter.length > 10) {
    return "a length byte beyond its room was accepted";
  }
  const auto& entries = file.entries();
  if (entries.size() > kMaxLanguageEntries) return "more than 500 entries were accepted";
  std::size_t offset = 0;
  unsigned last_id = 0;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const LanguageFileEntry& entry = entries[k];
    const std::string at = "index entry " + std::to_string(k) + ": ";
    if (entry.Offset != offset) return at + "Offset breaks the chain";
    if (entry.Text.size() != entry.Length) return at + "Text is not Length bytes";
    if (entry.Id > kMaxLanguageEntries) return at + "Id above 500";
    if (entry.Id != 0) {
      if (entry.Id <= last_id) return at + "Id does not ascend";
      last_id = entry.Id;
      if (file.Find(entry.Id) != &entry) return at + "Find misses it";
    }
    // Joining undoes the split: key text "F1" and LineText "Open" must give "F1", a 0x00 and
    // "Open". As no part may hold a 0x00 itself, only one split passes.
    std::string joined;
    for (const std::string& key : entry.KeyTexts) {
      if (key.find('\0') != std::string::npos) return at + "a key text holds a 0x00";
      joined += key;
      joined += '\0';
    }
    if (entry.LineText.find('\0') != std::string::npos) return at + "LineText holds a 0x00";
    if (joined + entry.LineText != entry.Text) return at + "key texts and LineText are not Text";
    offset += entry.Length;
  }
  if (kLanguageHeaderSize + kLanguageIndexEntrySize * entries.size() + offset != image.size()) {
    return "the index and texts do not end at the end of the file";
  }
  // Runs from 0 to 501, one number beyond each end of the valid Ids, and confirms each miss by a
  // plain scan of the entries.
  for (unsigned id = 0; id <= kMaxLanguageEntries + 1; ++id) {
    const LanguageFileEntry* found = file.Find(static_cast<std::uint16_t>(id));
    if (found != nullptr && found->Id != id) return "Find(" + std::to_string(id) + ") is another";
    if (found == nullptr && id != 0) {
      for (const LanguageFileEntry& entry : entries) {
        if (entry.Id == id) return "Find(" + std::to_string(id) + ") misses its entry";
      }
    }
  }
  // Needs its own test, because the loop above would let Find(0) return an entry whose Id is 0.
  if (file.Find(0) != nullptr) return "Find(0) gives an entry";

  if (WriteOut(file) != std::vector<std::uint8_t>(image.begin(), image.end())) {
    return "the parsed file written out again differs from its bytes";
  }
  RecordOwner owner;
  // A false result is no fault: such a file has already passed the field by field comparison and
  // skips only the record part.
  if (RebuildRecord(file, *owner.record)) {
    std::vector<std::uint8_t> built;
    if (BuildLanguageFile(*owner.record, built)) return "BuildLanguageFile fails on a parsed file";
    if (built != std::vector<std::uint8_t>(image.begin(), image.end())) {
      return "BuildLanguageFile of the parsed file differs from its bytes";
    }
    if (std::string diff = CheckImageAgreesWithRecord(image, *owner.record); !diff.empty()) {
      return "the rebuilt record: " + diff;
    }
  }
  return "";
}

// With size 0 the pointer is not used, so it may be null.
std::string Bytes(const unsigned char* data, std::size_t size) {
  return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), size);
}

std::string CheckCEntry(const mivota_langfile_entry& c, const LanguageFileEntry& entry) {
  // The length is compared before it is used to read c.text below; the key count likewise comes
  // before KeyTexts is indexed.
  if (c.id != entry.Id || c.offset != entry.Offset || c.length != entry.Length) {
    return "Id, Offset or Length differ";
  }
  if (Bytes(c.text, c.length) != entry.Text) return "the text differs";
  if (Bytes(c.line_text, c.line_text_length) != entry.LineText) return "the line text differs";
  if (c.key_count != entry.KeyTexts.size()) return "the key count differs";
  for (std::size_t i = 0; i < c.key_count; ++i) {
    const unsigned char* text = nullptr;
    std::size_t length = 0;
    if (mivota_langfile_key(&c, i, &text, &length) != 1 ||
        Bytes(text, length) != entry.KeyTexts[i]) {
      return "key text " + std::to_string(i) + " differs";
    }
  }
  // The index just past the last key must be refused; the outputs are null because nothing is to
  // be filled in.
  if (mivota_langfile_key(&c, c.key_count, nullptr, nullptr) != 0) return "a key too many";
  return "";
}

// Compares whole rooms, so bytes beyond a field's length must match too. Signature and Reserved
// have no counterpart in the C struct.
std::string CheckCHeader(const mivota_langfile_header& c, const LanguageFileHeader& h) {
  if (c.version != h.Version || c.count != h.Count) return "version or count differ";
  if (c.prog_name_length != h.ProgName.length ||
      std::memcmp(c.prog_name, h.ProgName.room.data(), 8) != 0) {
    return "ProgName differs";
  }
  if (c.lang_id_length != h.LangId.length || std::memcmp(c.lang_id, h.LangId.room.data(), 3) != 0) {
    return "LangId differs";
  }
  if (c.enter_length != h.Enter.length || std::memcmp(c.enter, h.Enter.room.data(), 10) != 0) {
    return "Enter differs";
  }
  if (c.yes_def != h.YesDef || c.no_def != h.NoDef || c.stop_def != h.StopDef ||
      c.yes_norm != h.YesNorm || c.no_norm != h.NoNorm || c.stop_norm != h.StopNorm ||
      c.brack_right != h.BrackRight || c.brack_left != h.BrackLeft) {
    return "a one-byte field differs";
  }
  return "";
}

std::string CheckCApi(std::span<const std::uint8_t> image, const std::optional<ReadError>& error,
                      const LanguageFile& file) {
  mivota_langfile_error c_error{};
  // Closes the file on every return. It has to outlive the comparisons below, since the pointers
  // in an entry are valid only until the close.
  std::unique_ptr<mivota_langfile, decltype(&mivota_langfile_close)> c_file(
      mivota_langfile_open_buffer(image.data(), image.size(), &c_error), &mivota_langfile_close);
  if ((c_file == nullptr) != error.has_value()) {
    return error ? "the C API accepts what the reader refuses"
                 : "the C API refuses what the reader accepts";
  }
  if (error) {
    // The C message array holds 192 bytes with its final 0x00, so the reader's message is cut to
    // 191 before comparing.
    const std::string message = error->message.substr(0, sizeof c_error.message - 1);
    if (c_error.code != static_cast<int>(error->code) || c_error.offset != error->offset ||
        message != c_error.message) {
      return "the C API reports another error than the reader";
    }
    return "";
  }
  if (c_error.code != MIVOTA_LANGFILE_OK || c_error.message[0] != '\0') {
    return "the C API reports an error on success";
  }
  mivota_langfile_header header{};
  mivota_langfile_get_header(c_file.get(), &header);
  if (std::string diff = CheckCHeader(header, file.header()); !diff.empty()) {
    return "the C API's header: " + diff;
  }
  const auto& entries = file.entries();
  if (mivota_langfile_entry_count(c_file.get()) != entries.size()) {
    return "the C API counts other entries";
  }
  mivota_langfile_entry entry{};
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (mivota_langfile_entry_at(c_file.get(), k, &entry) != 1) return "the C API misses an entry";
    if (std::string diff = CheckCEntry(entry, entries[k]); !diff.empty()) {
      return "the C API's index entry " + std::to_string(k) + ": " + diff;
    }
  }
  if (mivota_langfile_entry_at(c_file.get(), entries.size(), &entry) != 0) {
    return "the C API gives an entry beyond the count";
  }
  for (unsigned id = 0; id <= kMaxLanguageEntries + 1; ++id) {
    const LanguageFileEntry* found = file.Find(static_cast<std::uint16_t>(id));
    const int c_found = mivota_langfile_find(c_file.get(), id, &entry);
    // Compares an int with a bool, so a hit must return exactly 1; another non-zero value counts
    // as a difference.
    if (c_found != (found != nullptr))
      return "the C API's find(" + std::to_string(id) + ") differs";
    if (found != nullptr) {
      if (std::string diff = CheckCEntry(entry, *found); !diff.empty()) {
        return "the C API's find(" + std::to_string(id) + "): " + diff;
      }
    }
  }
  return "";
}

}  // namespace

std::string CheckReadLanguageFile(std::span<const std::uint8_t> image) {
  LanguageFile file;
  const std::optional<ReadError> error = ReadLanguageFile(image, file);
  // Equal values mean disagreement: an error on a sound image, or no error on an unsound one.
  if (error.has_value() == IsLanguageFile(image)) {
    return error ? "a sound language file was refused: " + error->message
                 : "bytes that are no language file were accepted";
  }
  if (error) {
    const int code = static_cast<int>(error->code);
    // Relies on the structural codes being contiguous, 1 to 12; codes 13 to 16 concern opening,
    // reading, memory and arguments.
    if (code < static_cast<int>(ReadErrorCode::kTooShort) ||
        code > static_cast<int>(ReadErrorCode::kIdsNotAscending)) {
      return "refused with a code that is no structural fault: " + std::to_string(code);
    }
    // An offset equal to the size is allowed, so a fault can be placed at the end of the bytes.
    if (error->offset > image.size()) return "the error's offset lies beyond the file";
    if (error->message.empty() || error->message.find_first_of("\r\n") != std::string::npos) {
      return "the error's message is not one line";
    }
  } else if (std::string wrong = CheckAccepted(image, file); !wrong.empty()) {
    return wrong;
  }
  // After a refusal `file` holds nothing to rely on; CheckCApi returns from its error branch
  // before it looks at it.
  return CheckCApi(image, error, file);
}

}  // namespace mivota::fuzz
