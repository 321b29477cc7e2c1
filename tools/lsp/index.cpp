/*
 * Turns a language source into code page 437 bytes, scans them line by line into an index of its
 * strings and header keywords, and keeps such indexes by path for a workspace. BytesOfText and
 * BytesOfFile choose the conversion and the line model, and SourceIndex::Read takes both.
 * Workspace::Load makes and caches the indexes: Find, BaseOf and Program go through it, and
 * TextChanged empties an entry so that the next request reads again. Program first runs Search,
 * which notes the program names of folder sources, then loads the open documents and the folder
 * sources whose noted name matches.
 */
#include "tools/lsp/index.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

#include "langdata/record.h"
#include "source/line_scanner.h"
#include "textutil/cp437.h"
#include "tools/check/source_encoding.h"

namespace mivota::lsp {
namespace {

using workflow::LineKind;
using workflow::SourceLine;
using workflow::Tag;

// The head of a source in which its declarations stand.
constexpr std::size_t kDeclarationHead = 2048;

// Without a coding declaration in the head, or with a name that EncodingNamed does not know, the
// source counts as code page 437.
tool::Encoding EncodingOf(std::string_view head) {
  const tool::Declarations declarations = tool::FindDeclarations(head.substr(0, kDeclarationHead));
  if (declarations.coding) {
    if (const auto named = tool::EncodingNamed(declarations.coding->value)) return *named;
  }
  return tool::Encoding::kCp437;
}

// All or nothing: a single problem gives up the whole text, so no index is built on partly
// converted bytes.
std::optional<std::string> Utf8AsCp437(std::string_view text) {
  Utf8ToCp437 conversion(1);
  std::string bytes;
  conversion.Convert(text, true, bytes);
  if (conversion.problem_count() != 0) return std::nullopt;
  return bytes;
}

std::uint16_t DigitsAt(std::string_view line, std::size_t at) {
  std::uint16_t n = 0;
  while (at + n < line.size() && line[at + n] >= '0' && line[at + n] <= '9') ++n;
  return n;
}

}  // namespace

std::optional<SourceBytes> BytesOfText(std::string_view text) {
  if (EncodingOf(text) == tool::Encoding::kUtf8) {
    std::optional<std::string> bytes = Utf8AsCp437(text);
    if (!bytes) return std::nullopt;
    return SourceBytes{std::move(*bytes), LineModel::kAnyEnd};
  }
  // The model stays at its default, kCarriageReturn, which BytesOfFile also gives an unconverted
  // file, so a document and its file have their lines counted alike.
  SourceBytes out;
  out.bytes.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // DecodeUtf8 moves pos past the character; the loop has no step of its own.
    const std::optional<char32_t> c = DecodeUtf8(text, pos);
    const std::optional<unsigned char> byte = c ? UnicodeToCp437(*c) : std::nullopt;
    if (!byte) return std::nullopt;
    out.bytes += static_cast<char>(*byte);
  }
  return out;
}

std::optional<SourceBytes> BytesOfFile(std::string_view bytes) {
  if (EncodingOf(bytes) == tool::Encoding::kUtf8) {
    std::optional<std::string> converted = Utf8AsCp437(bytes);
    if (!converted) return std::nullopt;
    return SourceBytes{std::move(*converted), LineModel::kAnyEnd};
  }
  return SourceBytes{std::string(bytes), LineModel::kCarriageReturn};
}

bool IndexedString::live() const {
  return std::any_of(lines.begin(), lines.end(), [](const NumberedLine& l) { return l.live(); });
}

// Needs at least one line, or front() has nothing to refer to. Read keeps this by adding a line to
// each string it creates.
const NumberedLine& IndexedString::first() const {
  for (const NumberedLine& l : lines) {
    if (l.live()) return l;
  }
  return lines.front();
}

// A key of 5 bytes with a text of 10 gives 5 + 1 + 10 = 16.
std::size_t IndexedString::StoredLength() const {
  std::size_t length = text.size();
  for (const std::string& key : keys) length += key.size() + 1;
  return length;
}

const NumberedLine* IndexedString::LineAt(std::uint32_t line) const {
  for (const NumberedLine& l : lines) {
    if (l.line == line) return &l;
  }
  return nullptr;
}

const NumberedLine& IndexedString::Counterpart(const IndexedString& other,
                                               const NumberedLine& line) const {
  // Which of the live key lines it is; a mark of a key counts as the first.
  std::size_t nth = 0;
  if (line.live() && line.key) {
    for (const NumberedLine& l : lines) {
      if (&l == &line) break;
      if (l.live() && l.key) ++nth;
    }
  }
  // For the second live key line nth is 1: the other string's first live key is passed over and
  // its second returned. If it has only one, the loop runs out and first() answers. A text line
  // has nth 0 and so meets the first live text line.
  for (const NumberedLine& l : other.lines) {
    if (!l.live() || l.key != line.key) continue;
    if (nth == 0) return l;
    --nth;
  }
  return other.first();
}

SourceIndex SourceIndex::Read(std::string path, std::string_view bytes, LineModel model) {
  SourceIndex index;
  index.model_ = model;
  // Has to come before path is moved into the index below, since DeclaredBase resolves the name
  // against it.
  if (const tool::Declarations declarations =
          tool::FindDeclarations(bytes.substr(0, kDeclarationHead));
      declarations.base) {
    // "de/../ENGLISH.TXT" is the file of the folders that "ENGLISH.TXT" is.
    if (std::optional<std::string> base = tool::DeclaredBase(path, declarations)) {
      index.base_ = std::filesystem::path(*base).lexically_normal().string();
    }
  }
  index.path_ = std::move(path);

  // Each line as the compiler takes it, into a record of its own (for the header's fields), and
  // sorted by the workflow's reading of it.
  const auto record = std::make_unique<LanguageRecord>();
  // Zero means not seen yet, hence the 1 added to each index. Positions are kept rather than
  // pointers because strings_ moves its elements as it grows.
  std::array<int, kMaxStringNumber + 1> slot{};  // 1 + the index in strings_
  std::array<int, kKeywords.size()> keyword_slot{};
  MemorySource memory(bytes);
  LineScanner scanner(memory);
  Str255 scanned;
  std::size_t offset = 0;
  while (scanner.Next(scanned) == LineScanner::Result::kLine) {
    const auto length = static_cast<std::size_t>(scanner.physical_length());
    const std::size_t ending = scanner.ending_length();
    SourceLine line;
    // Cut from the source itself, not from scanned, so offset must advance by the line and its
    // ending each time: 10 bytes and a CR LF move it by 12.
    line.bytes = bytes.substr(offset, length);
    line.number = static_cast<std::size_t>(scanner.physical_line());
    offset += length + ending;
    // The editor ends a line at an LF that the checker reads as a byte of its line.
    if (model == LineModel::kCarriageReturn) {
      // Recorded before any line is passed over below, because the editor's line count shifts at
      // these LFs whatever the line holds.
      for (std::size_t lf = line.bytes.find('\n'); lf != std::string_view::npos;
           lf = line.bytes.find('\n', lf + 1)) {
        index.lone_lfs_.push_back(
            {static_cast<std::uint32_t>(line.number), static_cast<std::uint32_t>(lf + 1)});
      }
    }
    bool langid = false;
    if (workflow::ReadSourceLine(*record, scanner.line_no(), line, langid)) continue;
    const auto number = static_cast<std::uint32_t>(line.number);
    if (line.kind == LineKind::kKeyword && !line.obsolete) {
      const auto k = static_cast<std::size_t>(line.tag.keyword);
      if (keyword_slot[k] == 0) {
        index.keywords_.push_back({line.tag.keyword, 0, {}, {}});
        keyword_slot[k] = static_cast<int>(index.keywords_.size());
      }
      // A repeated keyword overwrites the same element, so the last line of it wins.
      IndexedKeyword& keyword = index.keywords_[static_cast<std::size_t>(keyword_slot[k] - 1)];
      keyword.line = number;
      keyword.value = std::string(line.value);
      keyword.stored = workflow::KeywordBytes(line.tag.keyword, line.value);
      continue;
    }
    const bool numbered =
        line.kind == LineKind::kText || line.kind == LineKind::kKey || line.kind == LineKind::kMark;
    // The upper bound also guards the index into slot, which ends at kMaxStringNumber.
    if (!numbered || line.tag.kind == Tag::Kind::kKeyword || line.tag.number == 0 ||
        line.tag.number > kMaxStringNumber) {
      continue;
    }
    int& at = slot[line.tag.number];
    if (at == 0) {
      index.strings_.push_back({});
      index.strings_.back().number = line.tag.number;
      at = static_cast<int>(index.strings_.size());
    }
    IndexedString& string = index.strings_[static_cast<std::size_t>(at - 1)];
    NumberedLine numbered_line;
    numbered_line.line = number;
    // The column follows from what stands before the number: 1 for a live line, and 4 for a mark,
    // whose number comes after three bytes.
    std::size_t tag_at = line.obsolete ? workflow::kObsoletePrefix.size() : 0;
    if (line.kind == LineKind::kMark) tag_at += 3;  // ";= "
    numbered_line.column = static_cast<std::uint16_t>(tag_at + 1);
    numbered_line.digits = DigitsAt(line.bytes, tag_at);
    numbered_line.kind = line.kind;
    numbered_line.mark = line.mark;
    // Taken from the tag and not from the line's kind, so that a mark of a key is paired with key
    // lines in Counterpart.
    numbered_line.key = line.tag.kind == Tag::Kind::kKey;
    numbered_line.obsolete = line.obsolete;
    string.lines.push_back(numbered_line);
    // An obsolete line can be found by its place but adds nothing to the text, the keys or the
    // memory.
    if (line.obsolete) continue;
    if (line.kind == LineKind::kText) string.text += line.meaning;
    if (line.kind == LineKind::kKey) string.keys.push_back(std::move(line.meaning));
    if (line.kind == LineKind::kMark && line.mark == workflow::MarkKind::kMemory &&
        line.tag.kind == Tag::Kind::kText && !string.memory) {
      string.memory = std::move(line.meaning);
    }
  }
  // Only now, as slot holds positions in order of first appearance. Find's binary search depends
  // on this order.
  std::sort(index.strings_.begin(), index.strings_.end(),
            [](const IndexedString& a, const IndexedString& b) { return a.number < b.number; });
  for (IndexedString& s : index.strings_) {
    const StringEntry* entry = record->slots[s.number];
    // An entry shorter than the joined parts means that the compiler cut them.
    if (entry != nullptr && s.StoredLength() > entry->Text.size()) {
      s.cut_entry = std::string(entry->Text.view());
    }
  }
  index.program_ = std::string(record->header.ProgName.view());
  index.language_ = std::string(record->header.LangId.view());

  // An estimate from sizes and capacities, taken once, as the index does not change after Read.
  // Load adds these up against its budget.
  std::size_t held = sizeof(SourceIndex) + index.lone_lfs_.capacity() * sizeof(LoneLf) +
                     index.path_.size() + index.program_.size() + index.language_.size() +
                     (index.base_ ? index.base_->size() : 0);
  for (const IndexedString& s : index.strings_) {
    held += sizeof(IndexedString) + s.lines.capacity() * sizeof(NumberedLine) + s.text.capacity() +
            (s.memory ? s.memory->capacity() : 0) + (s.cut_entry ? s.cut_entry->capacity() : 0);
    for (const std::string& key : s.keys) held += sizeof(std::string) + key.capacity();
  }
  for (const IndexedKeyword& k : index.keywords_) {
    held += sizeof(IndexedKeyword) + k.value.capacity() + k.stored.capacity();
  }
  index.held_bytes_ = held;
  return index;
}

Position SourceIndex::EditorPosition(std::uint32_t line, std::uint32_t column) const {
  // Both arguments must be at least 1, since the subtraction is unsigned.
  Position position{line - 1, column - 1};
  for (const LoneLf& lf : lone_lfs_) {
    if (lf.line > line || (lf.line == line && lf.column >= column)) break;
    ++position.line;
    if (lf.line == line) position.character = column - lf.column - 1;
  }
  return position;
}

const IndexedString* SourceIndex::Find(std::uint16_t number) const {
  const auto it =
      std::lower_bound(strings_.begin(), strings_.end(), number,
                       [](const IndexedString& s, std::uint16_t n) { return s.number < n; });
  return it != strings_.end() && it->number == number ? &*it : nullptr;
}

// Scans everything, because strings_ is ordered by number and not by line.
const IndexedString* SourceIndex::StringAtLine(std::uint32_t line) const {
  for (const IndexedString& s : strings_) {
    for (const NumberedLine& l : s.lines) {
      if (l.line == line) return &s;
    }
  }
  return nullptr;
}

// An earlier line of a repeated keyword finds nothing, since only the last is kept.
const IndexedKeyword* SourceIndex::KeywordAtLine(std::uint32_t line) const {
  for (const IndexedKeyword& k : keywords_) {
    if (k.line == line) return &k;
  }
  return nullptr;
}

void Workspace::AddFolder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (std::find(folders_.begin(), folders_.end(), path) != folders_.end()) return;
  folders_.push_back(std::move(path));
  // The next Search starts over with all folders.
  searched_ = false;
}

void Workspace::TextChanged(const std::string& path) {
  // Kept as an entry, so that the program's open documents are found among them.
  entries_[path] = Entry{};
}

void Workspace::FileChanged(const std::string& path) {
  TextChanged(path);
  // Its program name may be another now, or it may be a source of the folders that was not one.
  if (!searched_) return;
  // Erased first because NoteProgram's emplace would keep an old name, and because the file may no
  // longer be readable.
  folder_sources_.erase(path);
  // The byte after the folder must be a slash, so "/w/src" does not claim "/w/src2/a". The root
  // already ends in its slash and is let through by itself.
  const bool in_folder = std::any_of(folders_.begin(), folders_.end(), [&](const std::string& f) {
    return path.size() > f.size() && path.starts_with(f) && (f == "/" || path[f.size()] == '/');
  });
  if (in_folder) NoteProgram(path);
}

void Workspace::NoteProgram(const std::string& path) {
  // Read for its program name alone; the index of an unopened one is made when asked for.
  const std::optional<std::string> file = files_.Read(path, kFileLimit);
  if (!file) return;
  const std::optional<SourceBytes> bytes = BytesOfFile(*file);
  if (!bytes) return;
  const SourceIndex index = SourceIndex::Read(path, bytes->bytes, bytes->model);
  if (!index.program().empty()) folder_sources_.emplace(path, index.program());
}

Workspace::Entry& Workspace::Load(const std::string& path) {
  Entry& entry = entries_[path];
  const std::string* open = texts_.OpenText(path);
  // A cached index serves only while the document's open state is the same; after opening or
  // closing, the source is read from the other place. An entry without an index is tried again at
  // each call.
  if (entry.index && entry.open == (open != nullptr)) return entry;
  entry = Entry{};
  entry.open = open != nullptr;
  std::optional<SourceBytes> bytes;
  if (open != nullptr) {
    bytes = BytesOfText(*open);
  } else {
    std::uint64_t unopened = 0;
    // Open documents are neither counted nor refused. This entry was just emptied, so it does not
    // count itself.
    for (const auto& [p, e] : entries_) {
      if (!e.open && e.index) unopened += e.index->held_bytes();
    }
    if (unopened >= kIndexBudget) {
      budget_reached_ = true;
    } else if (const std::optional<std::string> file = files_.Read(path, kFileLimit)) {
      bytes = BytesOfFile(*file);
    }
  }
  if (!bytes) {
    entry.unreadable = true;
    return entry;
  }
  entry.index = SourceIndex::Read(path, bytes->bytes, bytes->model);
  return entry;
}

// The pointer holds until this path's entry is emptied or reloaded; loading other paths does not
// move it, as map elements stay in place.
const SourceIndex* Workspace::Find(const std::string& path) {
  Entry& entry = Load(path);
  return entry.index ? &*entry.index : nullptr;
}

// Reads afresh without touching the cache or the budget.
std::optional<SourceBytes> Workspace::Bytes(const std::string& path) {
  if (const std::string* open = texts_.OpenText(path)) return BytesOfText(*open);
  const std::optional<std::string> file = files_.Read(path, kFileLimit);
  if (!file) return std::nullopt;
  return BytesOfFile(*file);
}

const SourceIndex* Workspace::BaseOf(const SourceIndex& source) {
  // A source that names itself has no base.
  if (!source.base() || *source.base() == source.path()) return nullptr;
  return Find(*source.base());
}

void Workspace::Search() {
  if (searched_) return;
  searched_ = true;
  folder_sources_.clear();
  std::size_t looked_at = 0;
  // Used as a stack, so the folders go in reversed and the first one added is searched first.
  std::vector<std::string> pending(folders_.rbegin(), folders_.rend());
  while (!pending.empty() && looked_at < kSearchLimit) {
    const std::string dir = std::move(pending.back());
    pending.pop_back();
    for (const WorkspaceFiles::Entry& e : files_.List(dir)) {
      // Counted before the filter below, so directories and skipped names use up the limit too.
      if (++looked_at > kSearchLimit) break;
      if (e.name.empty() || e.name.front() == '.' || e.name == "node_modules") continue;
      std::string path = dir == "/" ? "/" + e.name : dir + "/" + e.name;
      if (e.directory) {
        pending.push_back(std::move(path));
        continue;
      }
      NoteProgram(path);
    }
  }
}

std::vector<const SourceIndex*> Workspace::Program(const SourceIndex& source) {
  Search();
  std::map<std::string, const SourceIndex*> found;  // by path
  // The map keeps each path once and in order; entering the source first makes the caller's own
  // index the one returned.
  found.emplace(source.path(), &source);
  const auto take = [&](const std::string& path) {
    if (found.contains(path)) return;
    const SourceIndex* index = Find(path);
    if (index != nullptr && index->program() == source.program()) found.emplace(path, index);
  };
  // The base is taken without comparing its program name.
  if (const SourceIndex* base = BaseOf(source)) found.emplace(base->path(), base);
  // Collected before any is taken, since take reaches Load, which writes to entries_.
  std::vector<std::string> open;
  for (const auto& [path, entry] : entries_) {
    if (texts_.OpenText(path) != nullptr) open.push_back(path);
  }
  for (const std::string& path : open) take(path);
  // The noted name selects what is worth loading; take compares again, as an open document's text
  // may name another program than its file.
  for (const auto& [path, program] : folder_sources_) {
    if (program == source.program()) take(path);
  }
  std::vector<const SourceIndex*> program;
  for (const auto& [path, index] : found) program.push_back(index);
  return program;
}

std::vector<Workspace::Occurrence> Workspace::SameString(const SourceIndex& source,
                                                         std::uint16_t number) {
  std::vector<Occurrence> occurrences;
  for (const SourceIndex* s : Program(source)) {
    if (const IndexedString* string = s->Find(number)) occurrences.push_back({s, string});
  }
  return occurrences;
}

// Counts open documents as well, unlike the sum in Load.
std::uint64_t Workspace::held_bytes() const {
  std::uint64_t held = 0;
  for (const auto& [path, entry] : entries_) {
    held += sizeof(Entry) + path.size() + (entry.index ? entry.index->held_bytes() : 0);
  }
  for (const auto& [path, program] : folder_sources_) held += path.size() + program.size() + 64;
  return held;
}

}  // namespace mivota::lsp
