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
  };
  Kind kind = Kind::kDone;
  std::optional<Error> error;
  // kLoneLf: the physical line, its first lone LF (from 1), how many it holds, and whether it runs
  // to the end of the source.
  std::uint64_t line = 0, column = 0, count = 0;
  bool to_end = false;
};

using DigestValue = std::array<unsigned char, 16>;

// What the status of a translation needs of its base, read by ReadStatusBase.
class StatusBase {
 public:
  StatusBase();
  ~StatusBase();

  struct String {
    bool text = false;  // it has a live text line
    DigestValue text_meaning{}, text_values{};
    std::vector<std::array<DigestValue, 2>> keys;  // each key line: its meaning and its value
    bool live() const { return text || !keys.empty(); }
  };
  const String* Find(std::uint16_t number) const;

 private:
  friend class StatusReader;
  std::array<std::unique_ptr<String>, kMaxStringNumber + 1> strings_;
};

// Reads the base language from `bytes` to its end. A fault is of input kBase.
[[nodiscard]] StreamEnd ReadStatusBase(ByteSource& bytes, StatusBase& base);

// The status of the translation in `bytes` against `base`, or without one from its marks alone,
// read to its end. `status` is complete when the stream ends kDone.
[[nodiscard]] StreamEnd StreamStatus(const StatusBase* base, ByteSource& bytes, Status& status);

}  // namespace mivota::workflow
