// The findings of `mivota check --format json SOURCE` for one source, as values: for the language
// server, which checks the sources that an editor holds open.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/check/source_check.h"

namespace mivota::tool {

// Reads and checks the source at `path` as CheckSource of source_text.h does: in its declared
// encoding, else in `fallback`.
using SourceOpener = std::function<std::unique_ptr<SourceCheck>(
    const std::string& path, FindingSink& sink, Encoding fallback)>;

struct SourceFindings {
  // In the order of the report: the findings of the source, and among them the errors of the
  // base it declares, in the base's name.
  std::vector<Finding> findings;
  std::optional<std::string> declared_base;  // the path of the base, as CheckSource has it
};

// What `mivota check --format json PATH` reports, the source and its base read through `open`,
// the files compared through `platform`.
SourceFindings CheckFindings(Platform& platform, const std::string& path, const SourceOpener& open);

}  // namespace mivota::tool
