// The status of a translation (GetStatus, tools/workflow/workflow.h) from sources read as
// streams, a line at a time, in memory that stays flat however long the sources are. Of each part
// it keeps only digests of its meaning and of its values as written (SHA-256, cut to 128 bits),
// which is all that the state of a part compares; of the base, those of its text and of each of
// its key lines. A fast path of GetStatus, which its test holds equal to it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "source/byte_source.h"
#include "tools/workflow/workflow.h"

namespace mivota::workflow {

// How a source read as a stream ended: the first of these that holds, in this order.
struct StreamEnd {
  enum class Kind {
    kDone,
    kReadError,  // the bytes failed to come; the system's error number is the stream's
    kLoneLf,     // a line holds an LF without a CR before it, which the compiler reads on past
    kFault,      // the compiler refuses the source: `error`
    kKeyStore,   // the scratch file of the base's key lines failed: `system_error`
  };
  Kind kind = Kind::kDone;
  std::optional<Error> error;
  int system_error = 0;
  // kLoneLf: the physical line, its first lone LF (from 1), how many it holds, and whether it runs
  // to the end of the source.
  std::uint64_t line = 0, column = 0, count = 0;
  bool to_end = false;
};

using DigestValue = std::array<unsigned char, 16>;

// The digests of a base's key lines, each string's in a chain in the order of its lines: in
// memory up to a number of them, then in a scratch file of the platform, so that memory stays
// flat however many key lines the base has.
class KeyStore {
 public:
  struct Record {
    DigestValue meaning{}, values{};
    std::uint64_t next = 0;  // 1 + the index of the next record of its string; 0 for none
  };

  // `in_memory` records before the file, then `block` of the newest held and written at once.
  KeyStore(Platform& platform, std::size_t in_memory, std::size_t block);
  KeyStore(const KeyStore&) = delete;
  KeyStore& operator=(const KeyStore&) = delete;
  ~KeyStore();

  // Each 0, or the system's error number when the scratch file fails.
  int Append(const Record& record, std::uint64_t& index);
  int SetNext(std::uint64_t index, std::uint64_t next);
  int Get(std::uint64_t index, Record& record) const;

 private:
  int Spill();

  Platform& platform_;
  std::size_t in_memory_;
  std::size_t block_;            // records written at once
  std::vector<Record> records_;  // those from index `first_` on
  std::uint64_t first_ = 0;
  std::uint64_t count_ = 0;
  std::unique_ptr<ScratchFile> file_;
};

// What the status of a translation needs of its base, read by ReadStatusBase.
class StatusBase {
 public:
  // Of the digests of the key lines, `keys_in_memory` are held in memory, the rest in a scratch
  // file of `platform` written `block` at a time.
  explicit StatusBase(Platform& platform, std::size_t keys_in_memory = 64 * 1024,
                      std::size_t block = 4096);
  ~StatusBase();

  struct String {
    bool text = false;  // it has a live text line
    DigestValue text_meaning{}, text_values{};
    std::uint64_t keys = 0;                     // its key lines
    std::uint64_t first_key = 0, last_key = 0;  // 1 + their indices in the key store; 0: none
    bool live() const { return text || keys != 0; }
  };
  const String* Find(std::uint16_t number) const;
  const KeyStore& keys() const { return keys_; }

 private:
  friend class StatusReader;
  std::array<std::unique_ptr<String>, kMaxStringNumber + 1> strings_;
  KeyStore keys_;
};

// Reads the base language from `bytes` to its end. A fault is of input kBase.
[[nodiscard]] StreamEnd ReadStatusBase(ByteSource& bytes, StatusBase& base);

// The status of the translation in `bytes` against `base`, or without one from its marks alone,
// read to its end. `status` is complete when the stream ends kDone.
[[nodiscard]] StreamEnd StreamStatus(const StatusBase* base, ByteSource& bytes, Status& status);

}  // namespace mivota::workflow
