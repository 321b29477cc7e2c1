// What the language server asks of the checker of language sources: the findings of a source as
// `mivota check` gives them, with the base its translation declares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lsp/positions.h"

namespace mivota::lsp {

// A place in a file as the checker counts it (positions.h); line 0 is the file as a whole.
struct CheckedPlace {
  std::string file;  // a path
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  LineModel model = LineModel::kCarriageReturn;
};

struct CheckFinding {
  CheckedPlace place;
  bool error = false;
  std::string code;     // "missing-quote"
  std::string message;  // UTF-8
  // Places elsewhere that the finding speaks of (the line of the base), each with what it is.
  struct Related {
    CheckedPlace place;
    std::string message;
  };
  std::vector<Related> related;
};

// The texts of sources as the editor holds them (UTF-8), or as they are on disk.
class SourceTexts {
 public:
  virtual ~SourceTexts() = default;
  // The text of the open document at `path`, nothing when none is open there.
  virtual const std::string* OpenText(const std::string& path) = 0;
};

struct CheckResult {
  std::vector<CheckFinding> findings;  // of the source, and of its base (their own file)
  std::optional<std::string> base;     // the path of the base it declares
  // Where it declares its base ("; base: FILE", at FILE): the findings of the base are shown
  // there.
  std::optional<CheckedPlace> base_declaration;
};

class SourceChecker {
 public:
  virtual ~SourceChecker() = default;
  // Checks the source at `path` whose text is `text`, as the editor holds it: a source that
  // declares UTF-8 as that, any other as code page 437 characters; its declared base is the open
  // document of that path in `texts`, else the file.
  virtual CheckResult Check(const std::string& path, std::string_view text, SourceTexts& texts) = 0;
  // The text of the file at `path` as an editor would show it (for the places of findings in a
  // file that is not open); nothing when it cannot be read.
  virtual std::optional<std::string> FileText(const std::string& path) = 0;
};

}  // namespace mivota::lsp
