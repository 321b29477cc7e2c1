// The subcommands of `mivota`, the companion command of the compiler.
#pragma once

#include <span>
#include <string_view>

#include "tools/mivota/context.h"

namespace mivota::tool {

struct Command {
  std::string_view name;
  std::string_view summary;  // one line for `mivota --help`
  // Runs the subcommand with the arguments after its name, through `context`; returns the exit
  // status.
  int (*run)(Context& context, std::span<const std::string_view> args);
};

// Every subcommand, in the order `mivota --help` lists them.
std::span<const Command> Commands();

// The subcommands, each in its own file.
int RunCheck(Context& context, std::span<const std::string_view> args);    // check.cpp
int RunCompile(Context& context, std::span<const std::string_view> args);  // compile.cpp
int RunConvert(Context& context, std::span<const std::string_view> args);  // convert.cpp
int RunDump(Context& context, std::span<const std::string_view> args);     // dump.cpp
int RunInit(Context& context, std::span<const std::string_view> args);     // init.cpp
int RunUpdate(Context& context, std::span<const std::string_view> args);   // update.cpp
int RunStatus(Context& context, std::span<const std::string_view> args);   // status.cpp
int RunPseudo(Context& context, std::span<const std::string_view> args);   // pseudo.cpp
int RunLsp(Context& context, std::span<const std::string_view> args);      // lsp.cpp
// po.cpp: `mivota po export` and `mivota po import`, and the group of the two.
int RunPo(Context& context, std::span<const std::string_view> args);
int RunPoExport(Context& context, std::span<const std::string_view> args);
int RunPoImport(Context& context, std::span<const std::string_view> args);

}  // namespace mivota::tool
