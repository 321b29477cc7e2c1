#include "fuzz/po_read_check.h"

#include <algorithm>

#include "tools/po/po_file.h"

namespace mivota::fuzz {

std::string CheckPoRead(std::string_view text) {
  // A last line without its LF counts.
  const std::size_t lines =
      std::count(text.begin(), text.end(), '\n') + (text.empty() || text.back() != '\n');
  po::PoFile file;
  if (const std::optional<po::PoError> error = po::ReadPo(text, file)) {
    if (error->line < 1 || error->line > lines) {
      return "an error on line " + std::to_string(error->line) + " of " + std::to_string(lines);
    }
    if (error->message.empty()) return "an error without a message";
    if (!(file == po::PoFile{})) return "a refused text leaves a file behind";
    return "";
  }
  std::size_t last_line = 0;
  if (file.header && (file.header->line < 1 || file.header->line > lines)) {
    return "the header is on line " + std::to_string(file.header->line);
  }
  // Entries come in line order, and two may begin on one line: a comment after the last field of
  // an entry begins the next one there, as gettext's tools read it too.
  for (const po::PoEntry& entry : file.entries) {
    if (entry.line < last_line || entry.line > lines) {
      return "an entry on line " + std::to_string(entry.line) + " after one on line " +
             std::to_string(last_line) + " of " + std::to_string(lines);
    }
    last_line = entry.line;
  }

  std::string written;
  if (const std::optional<std::string> fault = po::WritePo(file, written)) {
    return "a file read cannot be written: " + *fault;
  }
  po::PoFile again;
  if (const std::optional<po::PoError> error = po::ReadPo(written, again)) {
    return "the text written is refused at line " + std::to_string(error->line) + ": " +
           error->message;
  }
  if (!(again == file)) return "the text written reads to another file";
  std::string rewritten;
  if (po::WritePo(again, rewritten) || rewritten != written) {
    return "writing the file read back gives another text";
  }
  return "";
}

}  // namespace mivota::fuzz
