// Test support: golden case files, each one run of a program with its inputs and what it must give.
//
// A case file is printable ASCII in lines ended by LF. Before its first section stand comment
// lines ("# ..."), blank lines and the arguments of the run, one "arg: VALUE" line each, in order.
// Then come sections, each opened by a line "--- KIND" and holding the lines up to the next one:
//
//   --- file NAME     a file made before the run, its bytes as text
//   --- binary NAME   a file made before the run, its bytes as a hex listing
//   --- dir NAME      an empty directory made before the run (no lines)
//   --- link NAME     a symbolic link made before the run, its target as text
//   --- mode OCTAL NAME   the permission bits of the input NAME above, given once all inputs
//                     stand (no lines)
//   --- status N      the exit status (no lines)
//   --- console       what the run writes to standard output, as text
//   --- stderr        what it writes to standard error, as text; without it, nothing
//   --- output NAME   a file the run leaves besides the inputs, as a hex listing
//
// The inputs (and their modes) come first, then the expectations in the order above, outputs sorted
// by name. NAME is a path below the run's directory; files and outputs get their parent
// directories.
//
// Text is the bytes of its lines joined: the line breaks of the case file are layout only. Every
// printable byte stands for itself except "\", which opens an escape: \\ \r \n \t \0 \xHH, and
// \{N*UNIT} for N copies of UNIT (bytes and escapes up to the closing brace of its line). Written
// out, a line break follows every \n, a space that ends a line is \x20, and runs of one byte are
// a \{N*B}. A hex listing holds lines "OFFSET  HH HH ... |ASCII|": the offset must be the count
// of the bytes before, the ASCII column is for the reader.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivota::test {

// A file, an empty directory or a symbolic link that the case makes before the run.
struct CaseInput {
  std::string path;  // below the run's directory, parts separated by "/"
  bool is_directory = false;
  bool is_binary = false;   // written as a hex listing rather than as text
  bool is_link = false;     // a symbolic link to `bytes`
  std::string bytes;        // a file's bytes, a link's target
  std::optional<int> mode;  // its permission bits, given after every input is made
};

// What a run gives: the part of a case that the run is compared with.
struct CaseRun {
  int status = 0;
  std::string console;                         // standard output
  std::string errors;                          // standard error
  std::map<std::string, std::string> outputs;  // path to bytes of every file besides the inputs

  bool operator==(const CaseRun&) const = default;
};

struct GoldenCase {
  std::vector<std::string> comments;  // the text of each comment line after "# "
  std::vector<std::string> args;
  std::vector<CaseInput> inputs;
  CaseRun expected;
  std::size_t expectations_at = 0;  // where in the file the expectations begin
};

// Reads `text` into `parsed`; on a fault returns false and says where and what in `error`.
bool ParseCase(std::string_view text, GoldenCase& parsed, std::string& error);

// The whole file of `golden` (`expectations_at` aside).
std::string RenderCase(const GoldenCase& golden);
// The expectation sections of `run`, from "--- status" on.
std::string RenderRun(const CaseRun& run);
// `text`, a parsed case file, with its expectations replaced by `run`; the rest stays as written.
std::string RewriteCase(std::string_view text, const GoldenCase& parsed, const CaseRun& run);

// Bytes as the lines of a text section, each ended by LF; nothing for no bytes.
std::string EscapeText(std::string_view bytes);
// Bytes as one line (without its LF), as a name or an argument is written.
std::string EscapeLine(std::string_view bytes);
// Appends the bytes of one line of text to `bytes`; on a fault returns false with `error`.
bool UnescapeLine(std::string_view line, std::string& bytes, std::string& error);

// Bytes as a hex listing, 16 to a line, each line ended by LF.
std::string HexListing(std::string_view bytes);
// Appends the bytes of one line of a hex listing to `bytes`; on a fault returns false with
// `error`.
bool ParseHexLine(std::string_view line, std::string& bytes, std::string& error);

// The case files below the directory `root`, as paths relative to it, in byte order.
std::vector<std::string> FindCaseFiles(const std::string& root);

// Makes the inputs of `golden` below the directory `dir`.
void MakeCaseInputs(const GoldenCase& golden, const std::string& dir);

// A unified diff of two texts by lines, with three lines of context; empty when they are equal.
std::string UnifiedDiff(std::string_view expected, std::string_view actual);

}  // namespace mivota::test
