// The findings of `mivota check` as one SARIF 2.1.0 log, the form that code-scanning services and
// CI dashboards read: the tool's rules (every code, error or warning, described) and each finding
// a result at its place, with the places it speaks of as related locations.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/check/finding.h"

namespace mivota::tool {

// What a rule of the log says of a code: a phrase, a sentence or two, and the section of the
// manual page that describes it.
struct RuleText {
  std::string_view short_text;
  std::string_view full_text;
};
const RuleText& RuleTextOf(FindingCode code);

// A directory as the file URI a log gives for %SRCROOT% ("file:///home/a%20b/src/"); `directory`
// is absolute.
std::string DirectoryUri(std::string_view directory);

// The log of `findings`, in the order given. `cwd` (absolute) is where relative paths start, and
// `root` (empty for `cwd`) the directory that the log gives as %SRCROOT%: a file below it stands
// as a URI reference against %SRCROOT%, any other as its absolute file URI. Standard input ("-")
// has an artifact of no URI. The log ends with a line end.
std::string SarifLog(const std::vector<Finding>& findings, std::string_view root,
                     std::string_view cwd);

}  // namespace mivota::tool
