// One diagnostic of the mivota commands and of the libraries under them (the checker, the
// translation workflow, the exchange with PO files), and the one formatter of its three forms:
//
//   FILE:LINE:COL: error|warning: TEXT    a diagnostic at a place of a file
//   FILE: error|warning: TEXT             a diagnostic that belongs to no line
//   mivota: FILE: TEXT: REASON            a system call that failed, REASON the system's words
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mivota {

enum class Severity { kError, kWarning };

// Another place that a diagnostic speaks of: the first line of a string given again, the line
// of the base that a translation's line answers.
struct RelatedPlace {
  std::string file;
  std::uint64_t line = 0;    // from 1; 0 for the file as a whole
  std::uint64_t column = 0;  // the byte of the line, from 1; 0 with no line
  std::string text;          // what the place is, UTF-8: "first given here"
};

struct Diagnostic {
  std::string file;          // the path as given, or what stands for it ("standard input")
  std::uint64_t line = 0;    // the physical line, from 1; 0 for a diagnostic of no line
  std::uint64_t column = 0;  // the byte of the line, from 1; 0 with no line
  Severity severity = Severity::kError;
  std::string code;  // a stable name of its kind, "missing-quote"; empty for none
  std::string text;  // UTF-8; of a system failure, with the system's reason (WithReason)
  std::vector<RelatedPlace> related = {};
  // A system call failed: the third form, whatever the line.
  bool system_failure = false;
};

// How a formatter shows a file name: as the stream it goes to shows names of the user.
using NameShower = std::function<std::string(std::string_view name)>;

// The line of `diagnostic` in the form that belongs to it, LF included, its file as `shown`
// shows it.
std::string FormatLine(const Diagnostic& diagnostic, const NameShower& shown);

// `text`, a colon and the system's words for `error`: "cannot open: No such file or directory".
std::string WithReason(std::string_view text, int error);

}  // namespace mivota
