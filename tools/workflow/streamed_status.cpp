#include "tools/workflow/streamed_status.h"

#include <openssl/evp.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "langdata/language_file.h"
#include "tools/workflow/line_stream.h"

namespace mivota::workflow {
namespace {

[[noreturn]] void OutOfMemory() {
  if (const std::new_handler handler = std::get_new_handler()) handler();
  throw std::bad_alloc();
}

// SHA-256, fetched once: an implicit fetch at each start of a digest costs more than the digest
// of a short line.
const EVP_MD* Sha256() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (md == nullptr) OutOfMemory();
  return md;
}

// A context to start digests in, made once and reused.
EVP_MD_CTX* Scratch() {
  static EVP_MD_CTX* const context = EVP_MD_CTX_new();
  if (context == nullptr) OutOfMemory();
  return context;
}

// SHA-256 of bytes given in pieces.
class Digest {
 public:
  Digest() : context_(EVP_MD_CTX_new()) {
    if (context_ == nullptr || EVP_DigestInit_ex2(context_, Sha256(), nullptr) != 1) {
      OutOfMemory();
    }
  }
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;
  ~Digest() { EVP_MD_CTX_free(context_); }

  void Add(std::string_view bytes) {
    if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) OutOfMemory();
  }
  // A piece of a list: its length first, so that two lists have one digest only when equal.
  void AddItem(std::string_view bytes) { AddItemTo(context_, bytes); }

  // The digest of what was added so far; more may be added after.
  DigestValue Value() const {
    if (EVP_MD_CTX_copy_ex(Scratch(), context_) != 1) OutOfMemory();
    return Finish(Scratch());
  }

  static void AddItemTo(EVP_MD_CTX* context, std::string_view bytes) {
    unsigned char length[8];
    for (std::size_t i = 0; i < 8; ++i) {
      length[i] = static_cast<unsigned char>(bytes.size() >> (8 * i));
    }
    if (EVP_DigestUpdate(context, length, sizeof length) != 1 ||
        EVP_DigestUpdate(context, bytes.data(), bytes.size()) != 1) {
      OutOfMemory();
    }
  }

  static DigestValue Finish(EVP_MD_CTX* context) {
    unsigned char full[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context, full, &size) != 1) OutOfMemory();
    DigestValue value;
    std::memcpy(value.data(), full, value.size());
    return value;
  }

 private:
  EVP_MD_CTX* context_;
};

DigestValue DigestOf(std::string_view bytes) {
  if (EVP_DigestInit_ex2(Scratch(), Sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(Scratch(), bytes.data(), bytes.size()) != 1) {
    OutOfMemory();
  }
  return Digest::Finish(Scratch());
}

DigestValue ItemDigestOf(std::string_view bytes) {
  if (EVP_DigestInit_ex2(Scratch(), Sha256(), nullptr) != 1) OutOfMemory();
  Digest::AddItemTo(Scratch(), bytes);
  return Digest::Finish(Scratch());
}

std::size_t MarkIndex(MarkKind kind) {
  return kind == MarkKind::kMemory ? 0 : kind == MarkKind::kUntranslated ? 1 : 2;
}

// What the state of a part compares: whether it has live lines, the digests of their meaning
// (joined) and of their values (in order), and of the first mark of each kind.
struct PartFacts {
  bool lines = false;
  DigestValue meaning{}, values{};
  std::array<std::optional<DigestValue>, 3> marks;  // memory, untranslated, review

  const std::optional<DigestValue>& Mark(MarkKind kind) const { return marks[MarkIndex(kind)]; }
};

State Worse(State a, State b) {
  auto rank = [](State s) { return s == State::kReview ? 2 : s == State::kUntranslated ? 1 : 0; };
  return rank(a) >= rank(b) ? a : b;
}

// PartState without a base.
State StateAlone(const PartFacts& part) {
  if (!part.lines) return State::kUntranslated;
  if (part.Mark(MarkKind::kReview)) return State::kReview;
  const std::optional<DigestValue>& untranslated = part.Mark(MarkKind::kUntranslated);
  if (untranslated && part.meaning == *untranslated) return State::kUntranslated;
  return State::kTranslated;
}

// PartState against the base part of meaning `base_meaning` and values `base_values`.
State StateAgainst(const PartFacts& part, const DigestValue& base_meaning,
                   const DigestValue& base_values) {
  if (!part.lines) return State::kUntranslated;
  const std::optional<DigestValue>& untranslated = part.Mark(MarkKind::kUntranslated);
  if (untranslated && (part.values == base_values || part.meaning == *untranslated)) {
    return State::kUntranslated;
  }
  if (part.Mark(MarkKind::kReview)) return State::kReview;
  const std::optional<DigestValue>& memory = part.Mark(MarkKind::kMemory);
  const DigestValue& from = untranslated ? *untranslated : memory ? *memory : base_meaning;
  return from != base_meaning ? State::kReview : State::kTranslated;
}

// The text part of a string as its lines come.
struct TextTally {
  bool any = false;  // a line or a mark
  bool lines = false;
  Digest meaning, values;
  std::array<std::optional<DigestValue>, 3> marks;

  PartFacts Facts() const {
    PartFacts facts;
    facts.lines = lines;
    facts.meaning = meaning.Value();
    facts.values = values.Value();
    facts.marks = marks;
    return facts;
  }
};

// A string of the translation as its lines come.
struct StringTally {
  bool live = false;  // a live line or a mark
  TextTally text;
  std::size_t keys = 0;  // its key parts so far
  State key_state = State::kTranslated;
};

// The key marks of one string in the current run of marks: how they fall into groups.
struct KeyRun {
  bool active = false;
  bool open = false;  // a group is open
  unsigned kinds = 0;
  std::array<std::optional<DigestValue>, 3> marks;
};

}  // namespace

KeyStore::KeyStore(Platform& platform, std::size_t in_memory, std::size_t block)
    : platform_(platform), in_memory_(in_memory), block_(block) {}

KeyStore::~KeyStore() = default;

int KeyStore::Spill() {
  int error = 0;
  file_ = platform_.OpenScratchFile(&error);
  if (!file_) return error;
  if (const int failed = file_->WriteAt(0, std::as_bytes(std::span(records_)))) return failed;
  first_ = records_.size();
  records_.clear();
  records_.shrink_to_fit();
  records_.reserve(block_);
  return 0;
}

int KeyStore::Append(const Record& record, std::uint64_t& index) {
  index = count_++;
  if (!file_ && records_.size() == in_memory_) {
    if (const int error = Spill()) return error;
  }
  // In memory: every record so far. With the file: the newest ones, written out a block at a
  // time, so that the chain of one string's lines is linked up without a write for each.
  if (file_ && records_.size() == block_) {
    if (const int error =
            file_->WriteAt(first_ * sizeof(Record), std::as_bytes(std::span(records_)))) {
      return error;
    }
    records_.clear();
  }
  if (records_.empty()) first_ = index;
  records_.push_back(record);
  return 0;
}

int KeyStore::SetNext(std::uint64_t index, std::uint64_t next) {
  if (index >= first_) {
    records_[index - first_].next = next;
    return 0;
  }
  return file_->WriteAt(index * sizeof(Record) + offsetof(Record, next),
                        std::as_bytes(std::span(&next, 1)));
}

int KeyStore::Get(std::uint64_t index, Record& record) const {
  if (index >= first_) {
    record = records_[index - first_];
    return 0;
  }
  return file_->ReadAt(index * sizeof record, std::as_writable_bytes(std::span(&record, 1)));
}

StatusBase::StatusBase(Platform& platform, std::size_t keys_in_memory, std::size_t block)
    : keys_(platform, keys_in_memory, block) {}
StatusBase::~StatusBase() = default;

const StatusBase::String* StatusBase::Find(std::uint16_t number) const {
  return number <= kMaxStringNumber ? strings_[number].get() : nullptr;
}

// Reads a source's lines as ReadMarkedSource sorts them into parts (its SourceReader), keeping
// of each part its PartFacts: for a base the facts of its live lines, for a translation the state
// of each key part as soon as it is complete.
class StatusReader {
 public:
  StatusReader(StatusBase* base_out, const StatusBase* base) : base_out_(base_out), base_(base) {}

  StreamEnd Read(ByteSource& bytes, Error::Input input) {
    LineStream lines(bytes);
    StreamEnd end;
    std::optional<Error> fault;
    bool reading = true;  // until a fault: after it the lines are only looked at for lone LFs
    for (;;) {
      const LineStream::Result result = lines.Next();
      if (result == LineStream::Result::kReadError) {
        end = StreamEnd{};
        end.kind = StreamEnd::Kind::kReadError;
        return end;
      }
      if (result == LineStream::Result::kEnd) break;
      if (lines.lone_lfs() != 0 && end.kind == StreamEnd::Kind::kDone) {
        end.kind = StreamEnd::Kind::kLoneLf;
        end.line = lines.number();
        end.column = lines.first_lone_lf();
        end.count = lines.lone_lfs();
        end.to_end = lines.ending() == LineScanner::Ending::kEndOfSource ||
                     lines.ending() == LineScanner::Ending::kEofMark;
      }
      if (!reading || end.kind != StreamEnd::Kind::kDone) continue;
      SourceLine line;
      line.bytes = lines.bytes();
      line.number = static_cast<std::size_t>(lines.number());
      bool langid = false;
      if (const std::optional<SourceFault> found =
              ReadSourceLine(*record_, static_cast<std::uint16_t>(lines.number()), line, langid)) {
        fault = Error{input, found->line, found->column, found->code, found->text};
        reading = false;
        continue;
      }
      Take(line);
    }
    if (end.kind != StreamEnd::Kind::kDone) return end;
    if (fault) {
      end.kind = StreamEnd::Kind::kFault;
      end.error = std::move(fault);
      return end;
    }
    EndRun(nullptr);
    if (store_error_ != 0) {
      end.kind = StreamEnd::Kind::kKeyStore;
      end.system_error = store_error_;
    }
    return end;
  }

  // The counts, once a translation is read.
  void Count(Status& status) const {
    status = Status{};
    status.output = OutputName(record_->header);
    status.langid = std::string(record_->header.LangId.view());
    auto count = [&](State state) {
      ++status.total;
      if (state == State::kTranslated) ++status.translated;
      if (state == State::kUntranslated) ++status.untranslated;
      if (state == State::kReview) ++status.review;
    };
    for (std::uint16_t n = 1; n <= kMaxStringNumber; ++n) {
      const StringTally* string = strings_[n].get();
      if (base_ == nullptr) {
        if (string == nullptr) continue;
        if (!string->live) {
          ++status.obsolete;
          continue;
        }
        State state = string->text.any ? StateAlone(string->text.Facts()) : State::kTranslated;
        count(Worse(state, string->key_state));
        continue;
      }
      const StatusBase::String* base_string = base_->Find(n);
      const bool in_base = base_string != nullptr && base_string->live();
      if (string != nullptr && !in_base) ++status.obsolete;
      if (!in_base) continue;
      if (string == nullptr || !string->live) {
        ++status.total;
        ++status.missing;
        continue;
      }
      State state = string->key_state;
      if (base_string->text) {
        state = Worse(state, StateAgainst(string->text.Facts(), base_string->text_meaning,
                                          base_string->text_values));
      }
      if (string->keys < base_string->keys) state = Worse(state, State::kUntranslated);
      count(state);
    }
  }

 private:
  StringTally& StringFor(std::uint16_t number) {
    std::unique_ptr<StringTally>& string = strings_[number];
    if (!string) string = std::make_unique<StringTally>();
    return *string;
  }

  StatusBase::String& BaseStringFor(std::uint16_t number) {
    std::unique_ptr<StatusBase::String>& string = base_out_->strings_[number];
    if (!string) string = std::make_unique<StatusBase::String>();
    return *string;
  }

  void Take(const SourceLine& line) {
    if (line.obsolete) {
      EndRun(&line);
      if (!base_out_) StringFor(line.tag.number);
      return;
    }
    if (line.kind == LineKind::kMark) {
      if (base_out_ != nullptr || line.tag.kind == Tag::Kind::kKeyword) return;
      if (line.tag.kind == Tag::Kind::kText) {
        StringTally& string = StringFor(line.tag.number);
        string.live = true;
        string.text.any = true;
        std::optional<DigestValue>& mark = string.text.marks[MarkIndex(line.mark)];
        if (!mark) mark = DigestOf(line.meaning);
      } else {
        KeyMark(line);
      }
      return;
    }
    EndRun(&line);
    if (line.kind != LineKind::kText) return;
    if (base_out_ != nullptr) {
      StatusBase::String& string = BaseStringFor(line.tag.number);
      string.text = true;
      base_text_[line.tag.number].first.Add(line.meaning);
      base_text_[line.tag.number].second.AddItem(line.value);
      return;
    }
    StringTally& string = StringFor(line.tag.number);
    string.live = true;
    string.text.any = true;
    string.text.lines = true;
    string.text.meaning.Add(line.meaning);
    string.text.values.AddItem(line.value);
  }

  // A key mark of the current run: a new group begins with a kind the group has already, and an
  // untranslated mark stands alone.
  void KeyMark(const SourceLine& line) {
    KeyRun& run = runs_[line.tag.number];
    if (!run.active) {
      run = KeyRun{};
      run.active = true;
      touched_.push_back(line.tag.number);
    }
    const unsigned bit = 1u << MarkIndex(line.mark);
    const unsigned untranslated = 1u << MarkIndex(MarkKind::kUntranslated);
    if (!run.open || (run.kinds & (bit | untranslated)) != 0 ||
        (bit == untranslated && run.kinds != 0)) {
      if (run.open) Key(line.tag.number, Group(run, nullptr));
      run.open = true;
      run.kinds = 0;
      run.marks = {};
    }
    run.kinds |= bit;
    run.marks[MarkIndex(line.mark)] = DigestOf(line.meaning);
  }

  static PartFacts Group(const KeyRun& run, const SourceLine* key_line) {
    PartFacts facts;
    facts.marks = run.marks;
    if (key_line != nullptr) {
      facts.lines = true;
      facts.meaning = DigestOf(key_line->meaning);
      facts.values = ItemDigestOf(key_line->value);
    }
    return facts;
  }

  // The run of marks ends before `line` (nothing: at the end): the last group of each string's
  // key marks describes the key line `line` when it is one of that string's.
  void EndRun(const SourceLine* line) {
    const bool key_line = line != nullptr && !line->obsolete && line->kind == LineKind::kKey;
    bool attached = false;
    for (const std::uint16_t number : touched_) {
      KeyRun& run = runs_[number];
      const bool here = key_line && number == line->tag.number;
      Key(number, Group(run, here ? line : nullptr));
      attached = attached || here;
      run.active = false;
    }
    touched_.clear();
    if (key_line && !attached) Key(line->tag.number, Group(KeyRun{}, line));
  }

  // A key part of string `number`, complete.
  void Key(std::uint16_t number, const PartFacts& part) {
    if (base_out_ != nullptr) {
      if (!part.lines || store_error_ != 0) return;
      StatusBase::String& string = BaseStringFor(number);
      std::uint64_t index = 0;
      store_error_ = base_out_->keys_.Append({part.meaning, part.values, 0}, index);
      if (store_error_ == 0 && string.last_key != 0) {
        store_error_ = base_out_->keys_.SetNext(string.last_key - 1, index + 1);
      }
      if (store_error_ != 0) return;
      if (string.first_key == 0) string.first_key = index + 1;
      string.last_key = index + 1;
      ++string.keys;
      return;
    }
    StringTally& string = StringFor(number);
    string.live = true;
    const std::size_t k = string.keys++;
    if (base_ == nullptr) {
      string.key_state = Worse(string.key_state, StateAlone(part));
      return;
    }
    const StatusBase::String* base_string = base_->Find(number);
    if (base_string == nullptr || k >= base_string->keys || store_error_ != 0) return;
    // The base's key lines of the string are met in their order: a step along its chain.
    std::uint64_t& cursor = key_cursors_[number];
    if (k == 0) cursor = base_string->first_key;
    KeyStore::Record record;
    store_error_ = base_->keys().Get(cursor - 1, record);
    if (store_error_ != 0) return;
    cursor = record.next;
    string.key_state = Worse(string.key_state, StateAgainst(part, record.meaning, record.values));
  }

 public:
  // The base's texts, once it is read.
  void FinishBase() {
    for (std::uint16_t n = 1; n <= kMaxStringNumber; ++n) {
      if (!base_out_->strings_[n] || !base_out_->strings_[n]->text) continue;
      base_out_->strings_[n]->text_meaning = base_text_[n].first.Value();
      base_out_->strings_[n]->text_values = base_text_[n].second.Value();
    }
  }

 private:
  StatusBase* base_out_;
  const StatusBase* base_;
  std::unique_ptr<LanguageRecord> record_ = std::make_unique<LanguageRecord>();
  std::array<std::unique_ptr<StringTally>, kMaxStringNumber + 1> strings_;
  std::array<KeyRun, kMaxStringNumber + 1> runs_{};
  std::vector<std::uint16_t> touched_;
  std::array<std::uint64_t, kMaxStringNumber + 1> key_cursors_{};
  int store_error_ = 0;  // of the key store
  std::unordered_map<std::uint16_t, std::pair<Digest, Digest>> base_text_;
};

StreamEnd ReadStatusBase(ByteSource& bytes, StatusBase& base) {
  StatusReader reader(&base, nullptr);
  StreamEnd end = reader.Read(bytes, Error::Input::kBase);
  if (end.kind == StreamEnd::Kind::kDone) reader.FinishBase();
  return end;
}

StreamEnd StreamStatus(const StatusBase* base, ByteSource& bytes, Status& status) {
  StatusReader reader(nullptr, base);
  StreamEnd end = reader.Read(bytes, Error::Input::kSource);
  if (end.kind == StreamEnd::Kind::kDone) reader.Count(status);
  return end;
}

}  // namespace mivota::workflow
