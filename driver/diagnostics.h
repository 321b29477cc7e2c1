// Console lines of the compiler: the banner, the usage text, progress lines and the lines that
// report a failure. Every message line begins with the mark 0xFE 0x20.
#pragma once

#include <string_view>

#include "langdata/failure.h"
#include "platform/platform.h"

namespace mivota {

inline constexpr std::string_view kMessageMark = "\xFE ";

void PrintBanner(Platform& platform);
void PrintUsage(Platform& platform);

// A marked message: `text` alone, or `text` followed by `name` (a file name or path).
void PrintMessage(Platform& platform, std::string_view text);
void PrintMessage(Platform& platform, std::string_view text, std::string_view name,
                  ConsoleText::Kind name_kind = ConsoleText::Kind::kName);

// The message line of `failure` and, for a placeholder fault, the two lines of its caret report.
void PrintFailure(Platform& platform, const Failure& failure);

}  // namespace mivota
