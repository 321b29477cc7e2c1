// mivota dump: writes the language source of each language file, the source that mivotac
// compiles back into the identical file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tools/dump/source_writer.h"
#include "tools/mivota/commands.h"

namespace mivota::tool {
namespace {

constexpr int kExact = 0;
constexpr int kUnreadable = 1;
constexpr int kUsage = 2;
constexpr int kNotExact = 3;

constexpr const char* kHelp =
    "Usage: mivota dump [--json] [--output-dir DIR] FILE...\n"
    "\n"
    "Writes the language source of each language FILE: code page 437 text with CR LF line ends\n"
    "that mivotac compiles back into the identical file. One FILE goes to standard output;\n"
    "several need --output-dir, and each source goes to DIR/<file name>.txt.\n"
    "\n"
    "  --json            the file's content as JSON instead (DIR/<file name>.json)\n"
    "  --output-dir DIR  write one file per FILE into DIR\n"
    "  --help            this text\n"
    "\n"
    "Exit status: 0 when every file was reproduced exactly; 3 when a file is sound but no source\n"
    "gives exactly its bytes (the nearest source is written, standard error says what differs);\n"
    "1 when a file cannot be read or is no language file (this outranks 3); 2 for bad usage.\n";

void Report(std::string_view file, std::string_view message) {
  std::fprintf(stderr, "mivota: %.*s: %.*s\n", static_cast<int>(file.size()), file.data(),
               static_cast<int>(message.size()), message.data());
}

int Worse(int a, int b) {
  auto rank = [](int status) { return status == kUnreadable ? 2 : status == kNotExact ? 1 : 0; };
  return rank(a) >= rank(b) ? a : b;
}

bool WriteAll(std::FILE* out, std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

std::string BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

int DumpOne(const std::string& path, bool json, const std::string* output_dir) {
  std::vector<std::uint8_t> image;
  LanguageFile file;
  std::optional<ReadError> error = ReadLanguageFileBytes(path, image);
  if (!error) error = ReadLanguageFile(image, file);
  if (error) {
    if (error->code == ReadErrorCode::kCannotOpen || error->code == ReadErrorCode::kCannotRead ||
        error->code == ReadErrorCode::kOutOfMemory) {
      Report(path, error->message);
    } else {
      Report(path, "at byte " + std::to_string(error->offset) + ": " + error->message);
    }
    return kUnreadable;
  }

  const dump::DumpedSource dumped = dump::WriteSource(file, image);
  const std::string text = json ? dump::WriteJson(file, dumped.differences) : dumped.source;
  if (output_dir != nullptr) {
    const std::string target = *output_dir + "/" + BaseName(path) + (json ? ".json" : ".txt");
    std::FILE* out = std::fopen(target.c_str(), "wb");
    const bool written = out != nullptr && WriteAll(out, text);
    const int saved = errno;
    if (out == nullptr || std::fclose(out) != 0 || !written) {
      Report(target, std::string("cannot write: ") + std::strerror(saved));
      return kUnreadable;
    }
  } else if (!WriteAll(stdout, text) || std::fflush(stdout) != 0) {
    Report("standard output", std::string("cannot write: ") + std::strerror(errno));
    return kUnreadable;
  }
  for (const std::string& difference : dumped.differences) {
    Report(path, "not reproduced exactly: " + difference);
  }
  return dumped.differences.empty() ? kExact : kNotExact;
}

}  // namespace

int RunDump(std::span<const std::string_view> args) {
  bool json = false;
  std::optional<std::string> output_dir;
  std::vector<std::string> files;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      std::fputs(kHelp, stdout);
      return kExact;
    } else if (options && arg == "--json") {
      json = true;
    } else if (options && arg == "--output-dir") {
      if (++i == args.size()) {
        std::fputs("mivota dump: --output-dir needs a directory; see 'mivota dump --help'\n",
                   stderr);
        return kUsage;
      }
      output_dir = std::string(args[i]);
    } else if (options && arg.size() > 1 && arg.front() == '-') {
      std::fprintf(stderr, "mivota dump: unknown option '%.*s'; see 'mivota dump --help'\n",
                   static_cast<int>(arg.size()), arg.data());
      return kUsage;
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) {
    std::fputs("mivota dump: no FILE; see 'mivota dump --help'\n", stderr);
    return kUsage;
  }
  if (files.size() > 1 && !output_dir) {
    std::fputs("mivota dump: several files need --output-dir DIR; see 'mivota dump --help'\n",
               stderr);
    return kUsage;
  }
  int status = kExact;
  for (const std::string& file : files) {
    status = Worse(status, DumpOne(file, json, output_dir ? &*output_dir : nullptr));
  }
  return status;
}

}  // namespace mivota::tool
