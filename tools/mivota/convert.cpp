// mivota convert: a language source between code page 437 with CR LF line ends, which mivotac
// reads, and UTF-8 with LF line ends, for editing. Converting to UTF-8 and back gives the same
// bytes when every line of the source ended in CR LF.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/posix_platform.h"
#include "textutil/cp437.h"
#include "tools/mivota/commands.h"

namespace mivota::tool {
namespace {

constexpr int kUsageError = 2;
constexpr std::string_view kUsage =
    "Usage: mivota convert --to-cp437 IN [-o OUT]\n"
    "       mivota convert --to-utf8 IN [-o OUT]\n"
    "IN '-' reads standard input; without -o the result goes to standard output.\n";

struct Problem {
  std::uint64_t line;
  std::uint64_t column;  // in characters, from 1
  std::string text;
};

// UTF-8 with any line ends (LF, CR LF, CR) to code page 437 with CR LF. A leading byte order
// mark is dropped.
std::string ToCp437(std::string_view text, std::vector<Problem>& problems) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::uint64_t line = 1;
  std::uint64_t column = 1;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const std::optional<char32_t> cp = DecodeUtf8(text, pos);
    if (!cp) {
      char text_of[64];
      std::snprintf(text_of, sizeof text_of, "invalid UTF-8: the byte 0x%02X",
                    static_cast<unsigned char>(text[pos]));
      problems.push_back({line, column, text_of});
      ++pos;
      ++column;
      continue;
    }
    if (*cp == '\r' || *cp == '\n') {
      if (*cp == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
      out += "\r\n";
      ++line;
      column = 1;
      continue;
    }
    if (const std::optional<unsigned char> byte = UnicodeToCp437(*cp)) {
      out += static_cast<char>(*byte);
    } else {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*cp));
      std::string message = "'";
      message.append(text.substr(start, pos - start)).append("' (").append(code);
      message += ") has no code page 437 byte";
      problems.push_back({line, column, std::move(message)});
    }
    ++column;
  }
  return out;
}

// Code page 437 to UTF-8; CR LF and a lone CR become LF, every other byte its character.
std::string ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      out += '\n';
    } else {
      AppendUtf8(out, Cp437ToUnicode(c));
    }
  }
  return out;
}

std::optional<std::string> ReadInput(Platform& platform, const std::string& path) {
  std::string bytes;
  char block[65536];
  if (path == "-") {
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, stdin)) > 0) bytes.append(block, n);
    if (std::ferror(stdin)) return std::nullopt;
    return bytes;
  }
  auto source = platform.OpenSource(path);
  if (!source) return std::nullopt;
  for (;;) {
    const std::optional<std::size_t> n = source->bytes->Read(block, sizeof block);
    if (!n) return std::nullopt;
    if (*n == 0) return bytes;
    bytes.append(block, *n);
  }
}

}  // namespace

int RunConvert(std::span<const std::string_view> args) {
  std::optional<bool> to_cp437;
  std::optional<std::string> in;
  std::optional<std::string> out;
  std::string error;
  for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage.data(), stdout);
      return 0;
    } else if (arg == "--to-cp437" || arg == "--to-utf8") {
      if (to_cp437) error = "give one of --to-cp437 and --to-utf8";
      to_cp437 = arg == "--to-cp437";
    } else if (arg == "-o") {
      if (i + 1 == args.size()) {
        error = "-o needs a file name";
      } else if (out) {
        error = "-o given twice";
      } else {
        out = std::string(args[++i]);
      }
    } else if (arg.starts_with("-") && arg != "-") {
      error = "unknown option '" + std::string(arg) + "'";
    } else if (in) {
      error = "more than one IN";
    } else {
      in = std::string(arg);
    }
  }
  if (error.empty() && !to_cp437) error = "give --to-cp437 or --to-utf8";
  if (error.empty() && !in) error = "no IN given";
  if (error.empty() && out && (out->empty() || out->back() == '/')) error = "-o needs a file name";
  if (!error.empty()) {
    std::fprintf(stderr, "mivota convert: %s\n%s", error.c_str(), kUsage.data());
    return kUsageError;
  }

  PosixPlatform platform;
  const std::optional<std::string> input = ReadInput(platform, *in);
  if (!input) {
    std::fprintf(stderr, "%s: error: cannot read the file\n", in->c_str());
    return 1;
  }
  std::vector<Problem> problems;
  const std::string result = *to_cp437 ? ToCp437(*input, problems) : ToUtf8(*input);
  if (!problems.empty()) {
    std::string report;
    for (const Problem& p : problems) {
      report += *in + ':' + std::to_string(p.line) + ':' + std::to_string(p.column) +
                ": error: " + p.text + '\n';
    }
    std::fwrite(report.data(), 1, report.size(), stderr);
    return 1;
  }

  if (!out) {
    if (std::fwrite(result.data(), 1, result.size(), stdout) != result.size() ||
        std::fflush(stdout) != 0) {
      std::fputs("mivota convert: cannot write standard output\n", stderr);
      return 1;
    }
    return 0;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(result.data());
  FileReplacement output;
  ReplaceResult written = output.Begin(*out, FileReplacement::Naming::kDerived);
  if (written.status == ReplaceResult::Status::kDone)
    written = output.Write({bytes, result.size()});
  if (written.status == ReplaceResult::Status::kDone) written = output.Commit();
  if (written.status != ReplaceResult::Status::kDone) {
    std::fprintf(stderr, "%s: error: cannot write the file\n", out->c_str());
    return 1;
  }
  return 0;
}

}  // namespace mivota::tool
