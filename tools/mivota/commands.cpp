#include "tools/mivota/commands.h"

#include <array>

namespace mivota::tool {

std::span<const Command> Commands() {
  static constexpr std::array<Command, 0> kCommands = {};
  return kCommands;
}

}  // namespace mivota::tool
