/*
 * Ties each subcommand's name and its line of help to the function that runs it, in one constant
 * table that callers see as a read-only span.
 */
#include "tools/mivota/commands.h"

#include <array>

namespace mivota::tool {

std::span<const Command> Commands() {
  // The size must grow with the list: an eleventh entry does not compile under 10, while a size
  // larger than the list leaves trailing entries with an empty name and a null `run`.
  static constexpr std::array<Command, 10> kCommands = {{
      {"check", "report every error and doubtful line of language sources", RunCheck},
      {"compile", "compile language sources as mivotac does, for build systems", RunCompile},
      {"convert", "convert a language source between UTF-8 and code page 437", RunConvert},
      {"dump", "write the language source of language files", RunDump},
      {"init", "make a new translation source from the base language's", RunInit},
      {"update", "bring translation sources in step with the base language's", RunUpdate},
      {"status", "print how far each translation has come", RunStatus},
      {"pseudo", "make a pseudo-language from the base language's, for testing screens", RunPseudo},
      {"po", "exchange language sources with translation tools through PO files", RunPo},
      {"lsp", "speak the Language Server Protocol, for editors: check as you type", RunLsp},
  }};
  // The span only points at the array, which must stay static: a local one would be gone on
  // return.
  return kCommands;
}

}  // namespace mivota::tool
