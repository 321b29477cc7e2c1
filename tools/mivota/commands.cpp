#include "tools/mivota/commands.h"

#include <array>

namespace mivota::tool {

std::span<const Command> Commands() {
  static constexpr std::array<Command, 1> kCommands = {{
      {"check", "report every error and doubtful line of language sources", RunCheck},
  }};
  return kCommands;
}

}  // namespace mivota::tool
