#include "tools/mivota/commands.h"

#include <array>

namespace mivota::tool {

std::span<const Command> Commands() {
  static constexpr std::array kCommands = {
      Command{"dump", "write the language source of language files", RunDump},
  };
  return kCommands;
}

}  // namespace mivota::tool
