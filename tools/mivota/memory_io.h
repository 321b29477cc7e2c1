// The translation memories of init and update (--memory FILE), read as users name them: a
// gettext compendium, or a translation source with its memory marks (and its declared base).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "tools/check/source_encoding.h"
#include "tools/memory/translation_memory.h"
#include "tools/mivota/input.h"

namespace mivota::tool {

// The options of init and update that name the memories, in one wording.
inline constexpr std::string_view kMemoryHelp =
    "fill untranslated strings from FILE (PO compendium or source); repeatable";
inline constexpr std::string_view kExactHelp = "fill from the memories' exact matches only";

// Reads the memories `paths`, in their order, into `memory`. A PO file (one that reads as PO) is
// a compendium, which must be UTF-8; any other a translation source, read as the command reads
// its sources (`encoding`), with the base it declares when it has one. On failure the report is
// printed and false returned.
bool ReadMemories(Platform& platform, const std::vector<std::string>& paths,
                  std::optional<Encoding> encoding, std::string_view command,
                  memory::TranslationMemory& memory);

}  // namespace mivota::tool
