#include "tools/mivota/commands.h"

#include <array>

namespace mivota::tool {

std::span<const Command> Commands() {
  static constexpr std::array<Command, 4> kCommands = {{
      {"check", "report every error and doubtful line of language sources", RunCheck},
      {"convert", "convert a language source between UTF-8 and code page 437", RunConvert},
      {"dump", "write the language source of language files", RunDump},
      {"po", "exchange language sources with translation tools through PO files", RunPo},
  }};
  return kCommands;
}

}  // namespace mivota::tool
