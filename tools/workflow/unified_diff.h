// A unified diff of two texts by lines, for a command that shows what it would change.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mivota::workflow {

// The changes from `old_text` to `new_text` as `diff -u` writes them: "--- OLD_NAME" and
// "+++ NEW_NAME" (each as QuotedName writes it), then hunks "@@ -l,n +l,n @@" with three lines of
// context, of the fewest lines removed and added. A line ends after its LF and is written as it is,
// a CR before the LF included, so that patch applies the diff to a source of CR LF lines; a last
// line without LF is followed by "\ No newline at end of file". Empty when the texts are equal.
std::string UnifiedDiff(std::string_view old_text, std::string_view new_text,
                        std::string_view old_name, std::string_view new_name);

// A run of lines that the fewest lines removed and added change: `old_count` lines of the old
// text from its line `old_begin` (from 0) give way to `new_count` lines of the new one from its
// line `new_begin`.
struct ChangedRun {
  std::size_t old_begin = 0, old_count = 0;
  std::size_t new_begin = 0, new_count = 0;
};
// The runs that turn the lines `a` into the lines `b`, in order (the changes UnifiedDiff shows,
// without their context).
std::vector<ChangedRun> ChangedLines(const std::vector<std::string_view>& a,
                                     const std::vector<std::string_view>& b);

}  // namespace mivota::workflow
