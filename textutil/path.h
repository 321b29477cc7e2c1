// Paths as text: the split of a path into its directory and its name, and a name as a line of
// output shows it. Pure text, no look at a file system.
#pragma once

#include <string>
#include <string_view>

namespace mivota {

// `dir` is everything up to and including the last "/" of the path ("" when it has none) and
// `name` the rest, so that `dir` + `name` is the path again. "\" and ":" are ordinary name bytes;
// a path that ends in "/" has an empty name. Both view the bytes of the path.
struct PathSplit {
  std::string_view dir;
  std::string_view name;
};

PathSplit SplitPath(std::string_view path);

// `name` (a path or a name from the command line or the file system) as every line that shows it
// writes it: a report, a diff header, a row of a table. A name that holds a control byte (0x00 to
// 0x1F, 0x7F), a '"' or a '\' is written as a C string in double quotes, as diff and other tools
// quote names: \a \b \t \n \v \f \r \" \\, and three octal digits for the other control bytes
// (A, a line feed and "+++ B" are written "A\n+++ B", the quotes included), so that no name
// breaks a line or forges one. Any other
// name is written as it is; its other bytes (UTF-8 too) stay, and a terminal shows them as it
// shows every text.
std::string QuotedName(std::string_view name);

}  // namespace mivota
