// What the language server knows of the sources of a program: the documents the editor holds
// open, and the sources in the workspace folders whose PROGNAME is an open document's, each read
// by the compiler's own line handling into a small index of its strings and keywords. An
// unopened source is held as its index alone (never its text), within a budget that is part of
// the server's memory bound.
//
// The requests ask three things of it: the base of a document (by its "; base: FILE"), the same
// string number in every language of the program, and all the sources of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "source/keywords.h"
#include "tools/lsp/checker.h"
#include "tools/lsp/positions.h"
#include "tools/workflow/marked_source.h"

namespace mivota::lsp {

// A line of a source that names a string number: a live text or key line, a mark of one, or an
// obsolete line. Its tag's number stands after the ASCII bytes of a mark (";= ") or of the
// obsolete prefix (";~ "), so its place is the same in every position encoding.
struct NumberedLine {
  std::uint32_t line = 0;    // the physical line as the checker counts it, from 1
  std::uint16_t column = 1;  // the first digit of the number, from 1
  std::uint16_t digits = 0;  // how many digits the number has
  workflow::LineKind kind = workflow::LineKind::kText;  // kText, kKey or kMark
  workflow::MarkKind mark{};                            // of a kMark
  bool key = false;                                     // a key line, or a mark of one
  bool obsolete = false;

  // A live text or key line.
  bool live() const { return !obsolete && kind != workflow::LineKind::kMark; }
};

// A string of a source: where it stands, and what the compiler stores of it.
struct IndexedString {
  std::uint16_t number = 0;
  std::vector<NumberedLine> lines;  // in the order of the source
  std::string text;                 // its text lines' meanings joined, before the cut to 255
  std::vector<std::string> keys;    // each key line's meaning (upper-cased), in source order
  // The meaning of its first memory mark (";= N: ..."), if it has one.
  std::optional<std::string> memory;
  // Where its key texts and text pass the 255 bytes of an entry: what the entry keeps of them,
  // as the compiler filled it (each key text and a 0x00, then the text, cut).
  std::optional<std::string> cut_entry;

  // The bytes of its key texts (each with its 0x00) and its text, before the cut to 255.
  std::size_t StoredLength() const;

  // It has a live text or key line (not only marks or obsolete lines).
  bool live() const;
  // The first live line, else the first line.
  const NumberedLine& first() const;
  // The line at `line`, nothing when none of its lines is there.
  const NumberedLine* LineAt(std::uint32_t line) const;
  // The same line in another language's string: a key line by its place among the key lines, a
  // text line or a mark of the text as the first text line; else the first live line.
  const NumberedLine& Counterpart(const IndexedString& other, const NumberedLine& line) const;
};

// A header keyword line of a source: the last one of its keyword, which sets the field.
struct IndexedKeyword {
  Keyword keyword{};
  std::uint32_t line = 0;  // from 1, as the checker counts it
  std::string value;       // as written between the quotes
  std::string stored;      // what the compiler stores of it (KeywordBytes: cut, upper-cased)
};

// One source read into an index.
class SourceIndex {
 public:
  // Reads `bytes` (code page 437, as mivotac reads them) of the source at `path`. A line the
  // compiler would stop at is passed over, so that a source in the middle of an edit still
  // tells what its other lines hold.
  static SourceIndex Read(std::string path, std::string_view bytes, LineModel model);

  const std::string& path() const { return path_; }
  LineModel model() const { return model_; }
  // What the header holds: ProgName and LangId as stored (upper-cased, cut to their rooms).
  const std::string& program() const { return program_; }
  const std::string& language() const { return language_; }
  // The path of the base that its "; base: FILE" names, relative to its directory ("." and ".."
  // taken out).
  const std::optional<std::string>& base() const { return base_; }

  const std::vector<IndexedString>& strings() const { return strings_; }  // by number
  const std::vector<IndexedKeyword>& keywords() const { return keywords_; }
  const IndexedString* Find(std::uint16_t number) const;
  // The string one of whose lines is `line`.
  const IndexedString* StringAtLine(std::uint32_t line) const;
  const IndexedKeyword* KeywordAtLine(std::uint32_t line) const;

  // The bytes the index holds, for the server's memory bound.
  std::size_t held_bytes() const { return held_bytes_; }

  // The editor's position of the checker's place (both from 1) in the file's text, each of its
  // characters one unit (a tag's number stands after ASCII bytes): the same line and column from
  // 0, but for a code page 437 source with an LF that no CR precedes, where the editor begins a
  // line that the checker does not.
  Position EditorPosition(std::uint32_t line, std::uint32_t column) const;

 private:
  struct LoneLf {
    std::uint32_t line;    // the checker's line, from 1
    std::uint32_t column;  // the LF's, from 1
  };
  std::string path_;
  LineModel model_ = LineModel::kCarriageReturn;
  std::string program_;
  std::string language_;
  std::optional<std::string> base_;
  std::vector<IndexedString> strings_;
  std::vector<IndexedKeyword> keywords_;
  std::vector<LoneLf> lone_lfs_;  // in the order of the source
  std::size_t held_bytes_ = 0;
};

// The code page 437 bytes of a source as mivotac reads them, and how its lines are counted.
struct SourceBytes {
  std::string bytes;
  LineModel model = LineModel::kCarriageReturn;
};

// The bytes of an editor's text (UTF-8) as mivotac would read the file: a text that declares
// UTF-8 converted as `mivota convert` does, any other character by character to code page 437;
// nothing when a character has no code page 437 byte.
std::optional<SourceBytes> BytesOfText(std::string_view text);
// The same of a file's bytes: code page 437 as they are, or converted where they declare UTF-8.
std::optional<SourceBytes> BytesOfFile(std::string_view bytes);

// What the index asks of the file system.
class WorkspaceFiles {
 public:
  virtual ~WorkspaceFiles() = default;
  struct Entry {
    std::string name;
    bool directory = false;
  };
  // The entries of the directory `dir` (neither "." nor ".."); empty when it cannot be listed.
  virtual std::vector<Entry> List(const std::string& dir) = 0;
  // The bytes of the regular file at `path` when it has at most `limit`; else nothing.
  virtual std::optional<std::string> Read(const std::string& path, std::size_t limit) = 0;
};

// A file system without a file, for a server that knows of the open documents alone.
class NoWorkspaceFiles final : public WorkspaceFiles {
 public:
  std::vector<Entry> List(const std::string&) override { return {}; }
  std::optional<std::string> Read(const std::string&, std::size_t) override { return std::nullopt; }
};

// The sources a server knows of.
class Workspace {
 public:
  // `texts` gives the open documents' texts, `files` the rest.
  Workspace(SourceTexts& texts, WorkspaceFiles& files) : texts_(texts), files_(files) {}

  // A folder of the workspace (from initialize), searched for the program's other languages.
  void AddFolder(std::string path);

  // An open document's text changed (opened, edited, closed): its index is made again when next
  // asked for.
  void TextChanged(const std::string& path);
  // The file at `path` changed on disk (saved, or reported by the editor).
  void FileChanged(const std::string& path);

  // The source at `path`: the open document's, else the file's; nothing when it is neither.
  const SourceIndex* Find(const std::string& path);
  // The base of `source`, by its "; base: FILE"; nothing without one or when it cannot be read.
  const SourceIndex* BaseOf(const SourceIndex& source);
  // The bytes of the source at `path` as mivotac reads them: the open document's, else the
  // file's (of at most kFileLimit bytes); nothing when neither can be had.
  std::optional<SourceBytes> Bytes(const std::string& path);
  // Every source of the program of `source` (the same ProgName): the open documents and the
  // sources of the workspace folders, `source` among them, by path.
  std::vector<const SourceIndex*> Program(const SourceIndex& source);

  // One language's string of a number.
  struct Occurrence {
    const SourceIndex* source;
    const IndexedString* string;
  };
  // The string `number` in every source of the program of `source` that has it, by path.
  std::vector<Occurrence> SameString(const SourceIndex& source, std::uint16_t number);

  // The bytes the indexes hold.
  std::uint64_t held_bytes() const;
  // Whether a source was left out since the last call, its index beyond the budget.
  bool TakeBudgetReached() { return std::exchange(budget_reached_, false); }

  // A file larger than this is no source the index reads; the budget of the indexes of unopened
  // sources, beyond which a source of the workspace is not held; the most files a search of the
  // folders looks at.
  static constexpr std::size_t kFileLimit = std::size_t{1} << 20;
  static constexpr std::uint64_t kIndexBudget = std::uint64_t{8} << 20;
  static constexpr std::size_t kSearchLimit = 20000;

 private:
  struct Entry {
    std::optional<SourceIndex> index;  // nothing: to be read (again)
    bool open = false;                 // it is an open document's
    bool unreadable = false;           // the file is no source the index reads
  };
  Entry& Load(const std::string& path);
  // Looks through the folders once, for the program name of every source in them.
  void Search();
  // Notes the program name of the file at `path`, if it is a source that has one.
  void NoteProgram(const std::string& path);

  SourceTexts& texts_;
  WorkspaceFiles& files_;
  std::vector<std::string> folders_;
  bool searched_ = false;
  bool budget_reached_ = false;
  std::map<std::string, Entry> entries_;               // by path
  std::map<std::string, std::string> folder_sources_;  // path -> ProgName, of the folders
};

}  // namespace mivota::lsp
