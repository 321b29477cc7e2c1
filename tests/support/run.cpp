/*
 * Gives tests scratch directories, small file helpers, runs of the two programs and the console
 * text to expect. A run goes from RunMivotac or RunMivota through ProgramIn, which fills a
 * RunOptions, to Run, which starts a Child and waits for its result. WriteFile and the TempDir
 * constructor throw when they fail, while ReadFile and MakeSocketFile report failure through what
 * they return.
 */
#include "tests/support/run.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/process.h"

namespace mivota::test {
namespace {

std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// Adds the owner's rights to the root and the directories below it, so that remove_all can empty
// those a test has locked. A directory is changed while the iterator stands on it, before
// increment(ec) opens it to go down.
void MakeRemovable(const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links, so links are ruled out: permissions would change the target,
    // which may lie outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = TempRoot() + "/mivota-test-XXXXXX";
  // mkdtemp replaces the six X in place, so the pattern must be a writable string; afterwards it
  // holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  ::chmod(path_.c_str(), 0777);  // tests that drop privileges write here too
}

TempDir::~TempDir() {
  std::error_code ec;
  MakeRemovable(path_);
  // With the error code, a failed removal does not throw out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // An empty file sets the fail bit of `bytes` here, which is not looked at, so the result is an
  // empty string and not nullopt.
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  // readdir promises no order; sorting lets a test compare the list with a fixed one.
  std::sort(names.begin(), names.end());
  return names;
}

bool MakeSocketFile(const std::string& path) {
  sockaddr_un address{};
  // The path needs a zero byte after it: with the 108 bytes of Linux, 107 characters fit and 108
  // are refused. `address` starts zeroed, so the copy below need not add that byte.
  if (path.size() >= sizeof address.sun_path) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

RunResult Run(const RunOptions& options) { return Child(options).Wait(); }

RunResult RunMivotac(const std::string& cwd, const std::vector<std::string>& args) {
  return Run(ProgramIn(cwd, args));
}

RunResult RunMivota(const std::string& cwd, const std::vector<std::string>& args,
                    const std::string& stdin_bytes) {
  RunOptions options = ProgramIn(cwd, args, MIVOTA_PATH);
  options.stdin_bytes = stdin_bytes;
  return Run(options);
}

std::string Banner() {
  return "Mivota 1.0 Copyright (C) 2026 The Mivota developers. Provided as is, without any "
         "warranty.\r\n"
         "Written by the Mivota developers, released 22 December 2026.\r\n"
         "\r\n";
}

std::string Marked(std::string_view text) { return "\xFE " + std::string(text) + "\r\n"; }

std::string Line(std::string_view text) { return std::string(text) + "\r\n"; }

void SkipIfRowsSkipped(const std::vector<std::string>& skipped) {
  if (skipped.empty()) return;
  std::string rows;
  for (const std::string& row : skipped) rows += "\n  " + row;
  // GTEST_SKIP returns from this function, not from the test that called it, so statements after
  // the call still run.
  GTEST_SKIP() << skipped.size() << " rows could not run here:" << rows;
}

std::string HexDiff(std::string_view expected, std::string_view actual) {
  std::size_t first = 0;
  while (first < expected.size() && first < actual.size() && expected[first] == actual[first]) {
    ++first;
  }
  std::ostringstream out;
  out << "sizes: expected " << expected.size() << ", actual " << actual.size()
      << "; first difference at byte " << first << "\n";
  // Starts two full rows before the row of the difference: for byte 100, (100 - 32) / 16 * 16 is
  // 64, and byte 100 is in the third row, at 96. Below 32 the unsigned subtraction would wrap, so
  // the listing starts at 0.
  const std::size_t from = first >= 32 ? (first - 32) / 16 * 16 : 0;
  auto dump = [&](const char* label, std::string_view bytes) {
    out << label << "\n";
    for (std::size_t row = from; row < bytes.size() && row < from + 96; row += 16) {
      char prefix[32];
      std::snprintf(prefix, sizeof prefix, "%6zu: ", row);
      out << prefix;
      std::string ascii;
      for (std::size_t i = row; i < row + 16; ++i) {
        if (i < bytes.size()) {
          const auto c = static_cast<unsigned char>(bytes[i]);
          char hex[4];
          std::snprintf(hex, sizeof hex, "%02x%c", c, i == first ? '<' : ' ');
          out << hex;
          ascii += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
        } else {
          // Three blanks, as wide as a byte and its mark, keep the text column aligned in a short
          // last row.
          out << "   ";
        }
      }
      out << " " << ascii << "\n";
    }
  };
  dump("expected:", expected);
  dump("actual:", actual);
  return out.str();
}

}  // namespace mivota::test
