// ExportPo of sources read as streams (StreamedExport, po_exchange.h). Each line goes to the piece
// of its string number (the keywords are piece 0) with the plain comments directly above it, and
// a piece's lines, read back as a source of their own, say of that string what the whole source
// says: whatever else stood between two of its lines is a blank line where it ended a run of
// marks above a key line, and an obsolete text line of another string where it ended such a run
// among the obsolete lines. The pieces are exported one by one (po_export_pieces.h); their
// entries go to a scratch file and are merged in the order of the whole export, their findings
// sorted into its order.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <queue>
#include <span>
#include <string>
#include <utility>

#include "langdata/language_file.h"
#include "textutil/textutil.h"
#include "tools/exchange/po_exchange.h"
#include "tools/exchange/po_export_pieces.h"
#include "tools/exchange/po_mapping.h"
#include "tools/workflow/line_stream.h"
#include "tools/workflow/marked_source.h"

namespace mivota::exchange {
namespace {

using workflow::LineKind;
using workflow::MarkedSource;
using workflow::SourceFault;
using workflow::SourceLine;
using workflow::Tag;

constexpr std::size_t kPieces = kMaxStringNumber + 1;

void Put64(std::string& out, std::uint64_t value) {
  char bytes[8];
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  out.append(bytes, 8);
}

std::uint64_t Get64(const char* bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return value;
}

// Bytes appended and read back at their offsets: in memory up to kInMemory bytes, then in a
// scratch file of the platform, written a block at a time.
class Store {
 public:
  Store(Platform& platform, std::size_t held)
      : platform_(platform), held_(held), block_(std::clamp<std::size_t>(held, 1, 64 * 1024)) {}
  std::uint64_t size() const { return size_; }

  // Each 0, or the system's error number of the scratch file.
  int Append(std::string_view bytes) {
    if (!file_ && tail_.size() + bytes.size() > held_) {
      if (const int error = Spill()) return error;
    }
    tail_.append(bytes);
    size_ += bytes.size();
    return file_ && tail_.size() >= block_ ? Flush() : 0;
  }
  // Writes `bytes` over those appended at `offset` by one Append.
  int Patch(std::uint64_t offset, std::string_view bytes) {
    if (offset >= written_) {
      std::memcpy(tail_.data() + (offset - written_), bytes.data(), bytes.size());
      return 0;
    }
    return file_->WriteAt(offset, std::as_bytes(std::span(bytes)));
  }
  int Read(std::uint64_t offset, char* out, std::size_t size) {
    if (offset < written_) {
      const auto from_file =
          static_cast<std::size_t>(std::min<std::uint64_t>(size, written_ - offset));
      if (const int error =
              file_->ReadAt(offset, std::as_writable_bytes(std::span(out, from_file)))) {
        return error;
      }
      out += from_file;
      offset += from_file;
      size -= from_file;
    }
    if (size != 0) std::memcpy(out, tail_.data() + (offset - written_), size);
    return 0;
  }

 private:
  int Spill() {
    int error = 0;
    file_ = platform_.OpenScratchFile(&error);
    if (!file_) return error != 0 ? error : EIO;
    return Flush();
  }
  int Flush() {
    if (tail_.empty()) return 0;
    if (const int error = file_->WriteAt(written_, std::as_bytes(std::span(tail_)))) return error;
    written_ += tail_.size();
    tail_.clear();
    if (tail_.capacity() > 4 * block_) tail_.shrink_to_fit();
    return 0;
  }

  Platform& platform_;
  std::size_t held_;   // in memory before the file
  std::size_t block_;  // written at once
  std::unique_ptr<ScratchFile> file_;
  std::string tail_;  // the bytes from `written_` on
  std::uint64_t written_ = 0, size_ = 0;
};

// A piece: the keywords (string 0), or of string `string` the key parts from `chunk` times the
// key parts of a piece on (its first chunk has its text as well).
struct Piece {
  std::size_t string = 0, chunk = 0;
  friend bool operator==(const Piece&, const Piece&) = default;
};

// The lines of each piece of one source, each with its physical line, in a chain of blocks.
class PieceLines {
 public:
  PieceLines(Platform& platform, std::size_t held) : store_(platform, held) {}

  int Add(const Piece& piece, std::uint64_t number, std::string_view bytes) {
    std::vector<Chain>& chains = chains_[piece.string];
    if (chains.size() <= piece.chunk) chains.resize(piece.chunk + 1);
    return Append(chains[piece.chunk], number, bytes);
  }
  int Finish() {
    for (std::vector<Chain>& chains : chains_) {
      for (Chain& chain : chains) {
        if (const int error = Close(chain)) return error;
      }
    }
    for (Chain& chain : loose_) {
      if (const int error = Close(chain)) return error;
    }
    return 0;
  }
  std::size_t Chunks(std::size_t string) const { return chains_[string].size(); }

  // Loose chains, which lines go to before it is known whose they are.
  std::size_t NewLoose() {
    if (free_.empty()) {
      loose_.emplace_back();
      return loose_.size() - 1;
    }
    const std::size_t id = free_.back();
    free_.pop_back();
    return id;
  }
  int AddLoose(std::size_t id, std::uint64_t number, std::string_view bytes) {
    return Append(loose_[id], number, bytes);
  }
  void DropLoose(std::size_t id) {
    buffered_ -= loose_[id].buffer.size();
    loose_[id] = Chain{};
    free_.push_back(id);
  }
  // The lines of loose chain `id` added to `piece`, a block at a time; the chain is dropped.
  int MoveLoose(std::size_t id, const Piece& piece) {
    if (const int error = Close(loose_[id])) return error;
    if (const int error =
            ForEachLine(loose_[id].first, [&](std::uint64_t number, std::string_view bytes) {
              return Add(piece, number, bytes);
            })) {
      return error;
    }
    DropLoose(id);
    return 0;
  }
  bool Has(const Piece& piece) const {
    return piece.chunk < chains_[piece.string].size() && chains_[piece.string][piece.chunk].any;
  }

  // The lines of `piece`, each with a CR LF, and the physical line of each.
  int Load(const Piece& piece, std::string& text, std::vector<std::size_t>& numbers) {
    text.clear();
    numbers.clear();
    if (!Has(piece)) return 0;
    return ForEachLine(chains_[piece.string][piece.chunk].first,
                       [&](std::uint64_t number, std::string_view bytes) {
                         numbers.push_back(static_cast<std::size_t>(number));
                         text.append(bytes).append("\r\n");
                         return 0;
                       });
  }

 private:
  // Calls `each(number, bytes)` for every line of the chain of blocks from `first` on, a block
  // read at a time; the first error of a read or of `each` ends the walk.
  template <typename Each>
  int ForEachLine(std::uint64_t first, Each each) {
    std::string block;
    for (std::uint64_t at = first; at != 0;) {
      char head[16];
      if (const int error = store_.Read(at - 1, head, sizeof head)) return error;
      block.resize(static_cast<std::size_t>(Get64(head + 8)));
      if (const int error = store_.Read(at - 1 + sizeof head, block.data(), block.size())) {
        return error;
      }
      for (std::size_t i = 0; i + 16 <= block.size();) {
        const auto length = static_cast<std::size_t>(Get64(block.data() + i + 8));
        if (const int error =
                each(Get64(block.data() + i), std::string_view(block).substr(i + 16, length))) {
          return error;
        }
        i += 16 + length;
      }
      at = Get64(head);
    }
    return 0;
  }

  struct Chain {
    std::uint64_t first = 0, last = 0;  // 1 + the offset of a block; 0 for none
    std::string buffer;                 // the block not yet in the store
    bool any = false;
  };

  int Append(Chain& chain, std::uint64_t number, std::string_view bytes) {
    if (!chain.buffer.empty() && chain.buffer.size() + 16 + bytes.size() > kBlock) {
      if (const int error = Close(chain)) return error;
    }
    const std::size_t before = chain.buffer.size();
    Put64(chain.buffer, number);
    Put64(chain.buffer, bytes.size());
    chain.buffer.append(bytes);
    chain.any = true;
    buffered_ += chain.buffer.size() - before;
    if (chain.buffer.size() >= kBlock) return Close(chain);
    // The blocks of pieces that take no more lines are not held on end.
    return buffered_ > kBuffered ? Finish() : 0;
  }
  int Close(Chain& chain) {
    if (chain.buffer.empty()) return 0;
    const std::uint64_t at = store_.size();
    std::string head;
    Put64(head, 0);
    Put64(head, chain.buffer.size());
    if (const int error = store_.Append(head)) return error;
    if (const int error = store_.Append(chain.buffer)) return error;
    if (chain.last != 0) {
      std::string next;
      Put64(next, at + 1);
      if (const int error = store_.Patch(chain.last - 1, next)) return error;
    } else {
      chain.first = at + 1;
    }
    chain.last = at + 1;
    buffered_ -= chain.buffer.size();
    std::string().swap(chain.buffer);  // a piece that takes no more lines holds no room
    return 0;
  }

  static constexpr std::size_t kBlock = 4096, kBuffered = 1 << 20;
  Store store_;
  std::array<std::vector<Chain>, kPieces> chains_;
  std::vector<Chain> loose_;
  std::vector<std::size_t> free_;  // of `loose_`
  std::size_t buffered_ = 0;
};

// The string that a breaker among the obsolete lines of a piece of string `string` belongs to:
// any other.
std::uint16_t BreakerString(std::size_t string) { return string == 1 ? 2 : 1; }

std::string BreakerLine(std::size_t string) {
  return std::string(workflow::kObsoletePrefix) + std::to_string(BreakerString(string)) + ": \"x\"";
}

// The plain comment lines directly above a line not yet read: the newest in memory, and when
// they grow large the older ones in a loose chain of the piece lines (`spilled`).
struct Comments {
  std::vector<std::pair<std::uint64_t, std::string>> lines;
  std::size_t bytes = 0;
  std::optional<std::size_t> spilled;
};

// A mark held until its run ends, with the comments directly above it.
struct HeldMark {
  std::uint64_t number;  // its physical line
  std::string bytes;
  Comments comments;
  Tag tag;
  workflow::MarkKind kind;
  std::uint64_t key = 0;  // a key mark's part, once its run ends
};

// The key parts of each string, as the reader of marked sources forms them of its key marks
// and key lines (SourceReader::EndRun).
class KeyParts {
 public:
  // The run `run` ends before a line: key line of string `key_line`, or another (nothing). Sets
  // the part of each key mark in it, and returns that of the key line.
  std::optional<std::uint64_t> End(std::vector<HeldMark>& run,
                                   std::optional<std::uint16_t> key_line) {
    std::vector<bool> taken(run.size(), false);
    std::optional<std::uint64_t> line_key;
    const auto bit = [](workflow::MarkKind kind) {
      return 1u << (kind == workflow::MarkKind::kMemory         ? 0
                    : kind == workflow::MarkKind::kUntranslated ? 1
                                                                : 2);
    };
    const unsigned untranslated = bit(workflow::MarkKind::kUntranslated);
    for (std::size_t k = 0; k < run.size(); ++k) {
      if (taken[k] || run[k].tag.kind != Tag::Kind::kKey) continue;
      const std::uint16_t number = run[k].tag.number;
      std::uint64_t groups = 0;
      unsigned kinds = 0;  // of the group open
      for (std::size_t j = k; j < run.size(); ++j) {
        if (taken[j] || run[j].tag.kind != Tag::Kind::kKey || run[j].tag.number != number) {
          continue;
        }
        taken[j] = true;
        const unsigned kind = bit(run[j].kind);
        if (groups == 0 || (kinds & (kind | untranslated)) != 0 || kind == untranslated) {
          ++groups;
          kinds = 0;
        }
        kinds |= kind;
        run[j].key = keys_[number] + groups - 1;
      }
      if (key_line == number) line_key = keys_[number] + groups - 1;
      keys_[number] += groups;
    }
    if (key_line && !line_key) line_key = keys_[*key_line]++;
    return line_key;
  }

 private:
  std::array<std::uint64_t, kPieces> keys_{};
};

// Sorts the lines of a source read as a stream into their pieces.
class Splitter {
 public:
  Splitter(PieceLines& pieces, bool base, std::size_t keys_per_chunk)
      : pieces_(pieces), base_(base), keys_per_chunk_(keys_per_chunk) {}

  StreamedExport::End Read(ByteSource& bytes) {
    workflow::LineStream lines(bytes, true);
    StreamedExport::End end;
    for (;;) {
      const workflow::LineStream::Result result = lines.Next();
      if (result == workflow::LineStream::Result::kReadError) {
        end = {};
        end.kind = StreamedExport::End::Kind::kReadError;
        return end;
      }
      if (result == workflow::LineStream::Result::kEnd) break;
      if (lines.lone_lfs() != 0 && end.kind == StreamedExport::End::Kind::kDone) {
        end.kind = StreamedExport::End::Kind::kLoneLf;
        end.line = lines.number();
        end.column = lines.first_lone_lf();
        end.count = lines.lone_lfs();
        end.to_end = lines.ending() == LineScanner::Ending::kEndOfSource ||
                     lines.ending() == LineScanner::Ending::kEofMark;
      }
      if (fault || error_ != 0 || end.kind != StreamedExport::End::Kind::kDone) continue;
      SourceLine line;
      line.bytes = lines.bytes();
      line.number = static_cast<std::size_t>(lines.number());
      bool langid = false;
      if (std::optional<SourceFault> found =
              ReadSourceLine(*record_, static_cast<std::uint16_t>(lines.number()), line, langid)) {
        fault = std::move(found);
        continue;
      }
      Take(line);
    }
    if (end.kind != StreamedExport::End::Kind::kDone) return end;
    EndRun();
    EndObsoleteRun();
    live_parts_.End(run_, std::nullopt);
    Flush(run_);
    obsolete_parts_.End(obsolete_run_, std::nullopt);
    Flush(obsolete_run_);
    if (error_ == 0) error_ = pieces_.Finish();
    if (error_ != 0) {
      end.kind = StreamedExport::End::Kind::kScratch;
      end.system_error = error_;
    }
    return end;
  }

  std::optional<SourceFault> fault;
  // Of each string: its rank in the order in which a marked source's reader makes the strings,
  // and among the obsolete lines read as a source.
  std::array<std::uint64_t, kPieces> ranks{}, obsolete_ranks{};

 private:
  void Add(const Piece& piece, std::uint64_t number, std::string_view bytes) {
    if (error_ == 0) error_ = pieces_.Add(piece, number, bytes);
  }
  Piece KeyPiece(std::uint16_t number, std::uint64_t key) const {
    return {number, static_cast<std::size_t>(key / keys_per_chunk_)};
  }
  // A line with the comments directly above it.
  void Put(const Piece& piece, std::uint64_t number, std::string_view bytes, Comments& comments) {
    if (comments.spilled) {
      if (error_ == 0) error_ = pieces_.MoveLoose(*comments.spilled, piece);
      comments.spilled.reset();
    }
    for (const auto& [comment_number, comment] : comments.lines)
      Add(piece, comment_number, comment);
    comments = {};
    Add(piece, number, bytes);
  }
  void Comment(const SourceLine& line) {
    if (comments_.bytes + line.bytes.size() > kHeldComments) {
      if (!comments_.spilled) comments_.spilled = pieces_.NewLoose();
      for (const auto& [number, bytes] : comments_.lines) {
        if (error_ == 0) error_ = pieces_.AddLoose(*comments_.spilled, number, bytes);
      }
      comments_.lines.clear();
      comments_.bytes = 0;
    }
    comments_.lines.emplace_back(line.number, std::string(line.bytes));
    comments_.bytes += line.bytes.size();
  }
  void DropComments() {
    if (comments_.spilled) pieces_.DropLoose(*comments_.spilled);
    comments_ = {};
  }

  // Writes the marks of a run that ended to their pieces; returns the pieces of its key marks.
  std::vector<Piece> Flush(std::vector<HeldMark>& run) {
    std::vector<Piece> keyed;
    for (HeldMark& mark : run) {
      const Piece piece = mark.tag.kind == Tag::Kind::kKeyword ? Piece{}
                          : mark.tag.kind == Tag::Kind::kKey   ? KeyPiece(mark.tag.number, mark.key)
                                                               : Piece{mark.tag.number, 0};
      Put(piece, mark.number, mark.bytes, mark.comments);
      if (mark.tag.kind == Tag::Kind::kKey &&
          std::find(keyed.begin(), keyed.end(), piece) == keyed.end()) {
        keyed.push_back(piece);
      }
    }
    run.clear();
    return keyed;
  }

  HeldMark Held(const SourceLine& line) {
    HeldMark mark{line.number, std::string(line.bytes), std::move(comments_), line.tag, line.mark};
    comments_ = {};
    return mark;
  }

  void Take(const SourceLine& line) {
    const bool comment = line.kind == LineKind::kComment && !line.obsolete;
    if (base_) {
      // A base is its live lines: its marks are no part of it (the comments above them count
      // for the line below them), and an obsolete line ends the comments above. Each key line
      // is a part.
      if (line.kind == LineKind::kMark && !line.obsolete) return;
      if (comment) {
        Comment(line);
      } else if (line.obsolete || line.kind == LineKind::kBlank) {
        DropComments();
      } else {
        const Piece piece = line.kind == LineKind::kKeyword ? Piece{}
                            : line.kind == LineKind::kKey
                                ? KeyPiece(line.tag.number, base_keys_[line.tag.number]++)
                                : Piece{line.tag.number, 0};
        Put(piece, line.number, line.bytes, comments_);
      }
      return;
    }
    Rank(line);
    if (line.kind == LineKind::kMark && !line.obsolete) {
      run_.push_back(Held(line));
      return;
    }
    // Any other line ends the run of marks: each key mark's part is known, and the key line
    // that ends it is that of its string's last one. Another piece's run ends with a blank line.
    const bool key_line = !line.obsolete && line.kind == LineKind::kKey;
    const std::optional<std::uint64_t> line_key =
        live_parts_.End(run_, key_line ? std::optional(line.tag.number) : std::nullopt);
    std::optional<Piece> piece;
    if (!line.obsolete) {
      if (line.kind == LineKind::kKeyword) piece = Piece{};
      if (line.kind == LineKind::kText) piece = Piece{line.tag.number, 0};
      if (key_line) piece = KeyPiece(line.tag.number, *line_key);
    }
    for (const Piece& keyed : Flush(run_)) {
      if (keyed != piece) Add(keyed, line.number, "");
    }
    if (comment) {
      Comment(line);
      return;
    }
    if (line.kind == LineKind::kBlank) {
      DropComments();
      return;
    }
    if (!line.obsolete) {
      Put(*piece, line.number, line.bytes, comments_);
      return;
    }
    // Among the obsolete lines read as a source, a run of key marks ends at a text or key line
    // that would compile; where that line is another piece's, an obsolete text line of another
    // string ends it.
    if (line.kind == LineKind::kMark) {
      if (line.tag.kind == Tag::Kind::kKey) {
        obsolete_run_.push_back(Held(line));
      } else {
        Put({line.tag.number, 0}, line.number, line.bytes, comments_);
      }
      return;
    }
    if (!line.sound) {
      Put({line.tag.number, 0}, line.number, line.bytes, comments_);
      return;
    }
    const bool obsolete_key = line.kind == LineKind::kKey;
    const std::optional<std::uint64_t> key = obsolete_parts_.End(
        obsolete_run_, obsolete_key ? std::optional(line.tag.number) : std::nullopt);
    const Piece target = obsolete_key ? KeyPiece(line.tag.number, *key) : Piece{line.tag.number, 0};
    for (const Piece& keyed : Flush(obsolete_run_)) {
      if (keyed != target) Add(keyed, line.number, BreakerLine(keyed.string));
    }
    Put(target, line.number, line.bytes, comments_);
  }

  // The order of the strings, as the reader of marked sources makes them: a text mark and a
  // line make its string, key marks theirs when their run ends.
  void Rank(const SourceLine& line) {
    const std::uint16_t number = line.tag.number;
    if (line.obsolete) {
      EndRun();
      Make(ranks, ranked_, next_rank_, number);
      if (line.sound) RankObsolete(line);
      return;
    }
    if (line.kind == LineKind::kMark) {
      if (line.tag.kind == Tag::Kind::kText) Make(ranks, ranked_, next_rank_, number);
      if (line.tag.kind == Tag::Kind::kKey) pending_.push_back(number);
      return;
    }
    EndRun();
    if (line.kind == LineKind::kText || line.kind == LineKind::kKey) {
      Make(ranks, ranked_, next_rank_, number);
    }
  }

  void RankObsolete(const SourceLine& line) {
    const std::uint16_t number = line.tag.number;
    if (line.kind == LineKind::kMark) {
      if (line.tag.kind == Tag::Kind::kText) {
        Make(obsolete_ranks, obsolete_ranked_, next_obsolete_rank_, number);
      }
      if (line.tag.kind == Tag::Kind::kKey) obsolete_pending_.push_back(number);
      return;
    }
    EndObsoleteRun();
    Make(obsolete_ranks, obsolete_ranked_, next_obsolete_rank_, number);
  }

  static void Make(std::array<std::uint64_t, kPieces>& ranks, std::array<bool, kPieces>& made,
                   std::uint64_t& next, std::uint16_t number) {
    if (made[number]) return;
    made[number] = true;
    ranks[number] = next++;
  }
  void EndRun() {
    for (const std::uint16_t number : pending_) Make(ranks, ranked_, next_rank_, number);
    pending_.clear();
  }
  void EndObsoleteRun() {
    for (const std::uint16_t number : obsolete_pending_) {
      Make(obsolete_ranks, obsolete_ranked_, next_obsolete_rank_, number);
    }
    obsolete_pending_.clear();
  }

  PieceLines& pieces_;
  bool base_;
  std::size_t keys_per_chunk_;
  int error_ = 0;
  std::unique_ptr<LanguageRecord> record_ = std::make_unique<LanguageRecord>();
  static constexpr std::size_t kHeldComments = 256 * 1024;
  Comments comments_;                   // directly above the next line
  std::vector<HeldMark> run_;           // the marks of the run that has not ended
  std::vector<HeldMark> obsolete_run_;  // the key marks among the obsolete lines, likewise
  KeyParts live_parts_, obsolete_parts_;
  std::array<std::uint64_t, kPieces> base_keys_{};
  std::vector<std::uint16_t> pending_, obsolete_pending_;
  std::array<bool, kPieces> ranked_{}, obsolete_ranked_{};
  std::uint64_t next_rank_ = 0, next_obsolete_rank_ = 0;
};

Finding FromFault(Finding::Input input, const SourceFault& fault) {
  return {input, Finding::Severity::kError, fault.line, fault.column, ToUtf8(fault.text)};
}

}  // namespace

class StreamedExport::Impl {
 public:
  Impl(Platform& platform, std::size_t held, std::size_t keys_per_piece)
      : keys_per_piece_(keys_per_piece),
        base_lines_(platform, held),
        source_lines_(platform, held),
        base_(base_lines_, true, keys_per_piece),
        source_(source_lines_, false, keys_per_piece),
        entries_(platform, held) {}

  End ReadSource(ByteSource& bytes) {
    has_source_ = true;
    return source_.Read(bytes);
  }
  End ReadBase(ByteSource& bytes) { return base_.Read(bytes); }

  bool Prepare(const ExportOptions& options, std::vector<Finding>& findings, int* system_error) {
    if (base_.fault) {
      findings.push_back(FromFault(Finding::Input::kBase, *base_.fault));
      return false;
    }
    if (has_source_ && source_.fault) {
      findings.push_back(FromFault(Finding::Input::kSource, *source_.fault));
      return false;
    }
    std::vector<std::pair<Order, Finding>> found;
    std::vector<std::pair<Order, std::string>> empty_parts;
    std::string base_text, source_text;
    std::vector<std::size_t> base_numbers, source_numbers;
    std::vector<Piece> pieces;
    for (std::size_t n = 0; n < kPieces; ++n) {
      const std::size_t chunks = std::max(base_lines_.Chunks(n), source_lines_.Chunks(n));
      for (std::size_t c = 0; c < std::max<std::size_t>(chunks, n == 0 ? 1 : 0); ++c) {
        const Piece p{n, c};
        if (n == 0 || base_lines_.Has(p) || (has_source_ && source_lines_.Has(p))) {
          pieces.push_back(p);
        }
      }
    }
    for (const Piece& p : pieces) {
      int error = base_lines_.Load(p, base_text, base_numbers);
      if (error == 0 && has_source_) error = source_lines_.Load(p, source_text, source_numbers);
      if (error != 0) {
        *system_error = error;
        return false;
      }
      MarkedSource base, source;
      // The lines were read as the compiler reads them already; alone they read the same.
      if (workflow::ReadMarkedSource(base_text, base) ||
          (has_source_ && workflow::ReadMarkedSource(source_text, source))) {
        *system_error = EIO;
        return false;
      }
      ExportPiece piece;
      piece.base_numbers = &base_numbers;
      piece.source_numbers = &source_numbers;
      piece.string_rank = source_.ranks[p.string] << 32 | p.chunk;
      piece.obsolete_rank = source_.obsolete_ranks[p.string] << 32 | p.chunk;
      piece.key_offset = p.chunk * keys_per_piece_;
      std::vector<Finding> piece_findings;
      po::PoFile file = piece.Run(base, has_source_ ? &source : nullptr, options, piece_findings);
      for (std::size_t i = 0; i < piece_findings.size(); ++i) {
        found.emplace_back(piece.finding_order[i], std::move(piece_findings[i]));
      }
      for (auto& part : piece.empty_parts) empty_parts.push_back(std::move(part));
      if (p.string == 0) header_ = std::move(file.header);
      const std::string breaker = std::to_string(BreakerString(p.string)) + ":";
      const std::uint64_t begin = entries_.size();
      std::vector<std::size_t> order(file.entries.size());
      for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return piece.entry_order[a] < piece.entry_order[b];
      });
      for (const std::size_t i : order) {
        if (p.string != 0 && file.entries[i].msgctxt == breaker) continue;
        po::PoFile one;
        one.entries.push_back(std::move(file.entries[i]));
        std::string text;
        if (std::optional<std::string> fault = po::WritePo(one, text)) {
          if (!unwritable_ || piece.entry_order[i] < unwritable_at_) {
            unwritable_ = std::move(fault);
            unwritable_at_ = piece.entry_order[i];
          }
          continue;
        }
        std::string record;
        const Order& order = piece.entry_order[i];
        Put64(record, order.phase);
        Put64(record, order.major);
        Put64(record, order.minor);
        Put64(record, text.size());  // read apart from the order
        if (int write_error = entries_.Append(record); write_error == 0) {
          write_error = entries_.Append(text);
          if (write_error != 0) error = write_error;
        } else {
          error = write_error;
        }
        if (error != 0) {
          *system_error = error;
          return false;
        }
      }
      if (entries_.size() != begin) runs_.push_back({begin, entries_.size()});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, finding] : found) findings.push_back(std::move(finding));
    std::stable_sort(empty_parts.begin(), empty_parts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (!empty_parts.empty()) {
      std::string parts;
      for (const auto& [order, part] : empty_parts) {
        if (!parts.empty()) parts += ' ';
        parts += part;
      }
      po::PoFile file;
      file.header = std::move(header_);
      po::SetHeaderField(file, kEmptyPartsField, parts);
      header_ = std::move(file.header);
    }
    po::PoFile file;
    file.header = header_;
    if (std::optional<std::string> fault = po::WritePo(file, header_text_)) unwritable_ = fault;
    return !HasError(findings);
  }

  const std::optional<std::string>& unwritable() const { return unwritable_; }

  int WriteTo(const std::function<bool(std::string_view)>& out) {
    // The runs of the pieces, each in the order of the export, merged; what is read of each a
    // block at a time, and the text given on in blocks.
    struct Cursor {
      Order order;
      std::size_t run;
      bool operator>(const Cursor& other) const { return other.order < order; }
    };
    std::priority_queue<Cursor, std::vector<Cursor>, std::greater<>> heap;
    std::vector<std::string> read(runs_.size());
    const std::size_t read_ahead =
        std::clamp<std::size_t>(kReadAhead / std::max<std::size_t>(runs_.size(), 1), 256, 4096);
    std::vector<std::size_t> used(runs_.size(), 0);
    // The next `size` bytes of run `run`, or nothing when its file fails (`error` then says why).
    int error = 0;
    const auto take = [&](std::size_t run, std::size_t size) -> std::string_view {
      std::string& block = read[run];
      if (block.size() - used[run] < size) {
        block.erase(0, used[run]);
        used[run] = 0;
        const std::uint64_t left = runs_[run].end - runs_[run].begin;
        const auto more = static_cast<std::size_t>(
            std::min<std::uint64_t>(left, std::max<std::size_t>(size - block.size(), read_ahead)));
        const std::size_t had = block.size();
        block.resize(had + more);
        error = entries_.Read(runs_[run].begin, block.data() + had, more);
        runs_[run].begin += more;
        if (error != 0) return {};
      }
      const std::string_view bytes = std::string_view(block).substr(used[run], size);
      used[run] += size;
      return bytes;
    };
    const auto next = [&](std::size_t run) {
      if (runs_[run].begin == runs_[run].end && used[run] == read[run].size()) {
        std::string().swap(read[run]);
        return;
      }
      const std::string_view head = take(run, 24);
      if (error == 0)
        heap.push({{Get64(head.data()), Get64(head.data() + 8), Get64(head.data() + 16)}, run});
    };
    for (std::size_t run = 0; run < runs_.size() && error == 0; ++run) next(run);
    std::string text = header_text_;
    bool any = !text.empty();
    while (!heap.empty() && error == 0) {
      const std::size_t run = heap.top().run;
      heap.pop();
      const std::string_view length = take(run, 8);
      if (error != 0) break;
      const std::string_view entry = take(run, static_cast<std::size_t>(Get64(length.data())));
      if (error != 0) break;
      if (any) text += '\n';
      text += entry;
      any = true;
      if (text.size() >= kWriteBlock) {
        if (!out(text)) return 0;
        text.clear();
      }
      next(run);
    }
    if (error != 0) return error;
    if (!text.empty() && !out(text)) return 0;
    return 0;
  }

 private:
  struct Run {
    std::uint64_t begin, end;  // what is left to read of it
  };
  // What the merge reads ahead of all its runs together, and the text it gives on at once.
  static constexpr std::size_t kReadAhead = 1 << 20, kWriteBlock = 64 * 1024;

  std::size_t keys_per_piece_;
  PieceLines base_lines_, source_lines_;
  Splitter base_, source_;
  bool has_source_ = false;
  Store entries_;  // of each entry: its order, its length and its text
  std::vector<Run> runs_;
  std::optional<po::PoEntry> header_;
  std::string header_text_;
  std::optional<std::string> unwritable_;
  Order unwritable_at_;
};

StreamedExport::StreamedExport(Platform& platform, std::size_t held, std::size_t keys_per_piece)
    : impl_(std::make_unique<Impl>(platform, held, std::max<std::size_t>(keys_per_piece, 1))) {}
StreamedExport::~StreamedExport() = default;
StreamedExport::End StreamedExport::ReadSource(ByteSource& bytes) {
  return impl_->ReadSource(bytes);
}
StreamedExport::End StreamedExport::ReadBase(ByteSource& bytes) { return impl_->ReadBase(bytes); }
bool StreamedExport::Prepare(const ExportOptions& options, std::vector<Finding>& findings,
                             int* system_error) {
  return impl_->Prepare(options, findings, system_error);
}
const std::optional<std::string>& StreamedExport::unwritable() const { return impl_->unwritable(); }
int StreamedExport::WriteTo(const std::function<bool(std::string_view)>& out) {
  return impl_->WriteTo(out);
}

}  // namespace mivota::exchange
