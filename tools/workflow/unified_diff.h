// A unified diff of two texts by lines, for a command that shows what it would change.
#pragma once

#include <string>
#include <string_view>

namespace mivota::workflow {

// The changes from `old_text` to `new_text` as `diff -u` writes them: "--- OLD_NAME" and
// "+++ NEW_NAME" (each as QuotedName writes it), then hunks "@@ -l,n +l,n @@" with three lines of
// context, of the fewest lines removed and added. A line ends after its LF and is written as it is,
// a CR before the LF included, so that patch applies the diff to a source of CR LF lines; a last
// line without LF is followed by "\ No newline at end of file". Empty when the texts are equal.
std::string UnifiedDiff(std::string_view old_text, std::string_view new_text,
                        std::string_view old_name, std::string_view new_name);

}  // namespace mivota::workflow
