#include "tests/support/run.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mivota::test {
namespace {

std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

void MakeRemovable(const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = TempRoot() + "/mivota-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  ::chmod(path_.c_str(), 0777);  // tests that drop privileges write here too
}

TempDir::~TempDir() {
  std::error_code ec;
  MakeRemovable(path_);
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
  std::sort(names.begin(), names.end());
  return names;
}

RunResult Run(const RunOptions& options) {
  int out_pipe[2], err_pipe[2], in_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0 ||
      ::pipe2(in_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<char*> argv;
  for (const std::string& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(in_pipe[0], STDIN_FILENO);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    if (options.file_size_limit) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(*options.file_size_limit),
                         static_cast<rlim_t>(*options.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (options.uid) {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(options.gid, options.gid, options.gid) != 0 ||
          ::setresuid(*options.uid, *options.uid, *options.uid) != 0) {
        ::_exit(126);
      }
    }
    for (const std::string& var : options.extra_env) ::putenv(const_cast<char*>(var.c_str()));
    if (options.address_space_limit) {
      const rlimit limit{static_cast<rlim_t>(*options.address_space_limit),
                         static_cast<rlim_t>(*options.address_space_limit)};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::close(in_pipe[0]);

  RunResult result;
  std::string_view to_write = options.stdin_bytes;
  if (to_write.empty()) {
    ::close(in_pipe[1]);
    in_pipe[1] = -1;
  }
  pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
  int open_reads = 2;
  char buffer[65536];
  while (open_reads > 0) {
    const nfds_t count = in_pipe[1] >= 0 ? 3 : 2;
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_reads;
      }
    }
    if (count == 3 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = ::write(in_pipe[1], to_write.data(), to_write.size());
      if (n > 0) to_write.remove_prefix(static_cast<std::size_t>(n));
      if (n <= 0 || to_write.empty()) {
        ::close(in_pipe[1]);
        in_pipe[1] = -1;
      }
    }
  }
  if (in_pipe[1] >= 0) ::close(in_pipe[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

namespace {

RunResult RunProgram(const char* program, const std::string& cwd,
                     const std::vector<std::string>& args, const std::string& stdin_bytes) {
  RunOptions options;
  options.argv = {program};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.cwd = cwd;
  options.stdin_bytes = stdin_bytes;
  return Run(options);
}

}  // namespace

RunResult RunMivotac(const std::string& cwd, const std::vector<std::string>& args) {
  return RunProgram(MIVOTAC_PATH, cwd, args, "");
}

RunResult RunMivota(const std::string& cwd, const std::vector<std::string>& args,
                    const std::string& stdin_bytes) {
  return RunProgram(MIVOTA_PATH, cwd, args, stdin_bytes);
}

std::string Banner() {
  return "Mivota 1.0 Copyright (C) 2026 The Mivota developers. Provided as is, without any "
         "warranty.\r\n"
         "Written by the Mivota developers, released 22 December 2026.\r\n"
         "\r\n";
}

std::string Marked(std::string_view text) { return "\xFE " + std::string(text) + "\r\n"; }

std::string Line(std::string_view text) { return std::string(text) + "\r\n"; }

std::string HexDiff(std::string_view expected, std::string_view actual) {
  std::size_t first = 0;
  while (first < expected.size() && first < actual.size() && expected[first] == actual[first]) {
    ++first;
  }
  std::ostringstream out;
  out << "sizes: expected " << expected.size() << ", actual " << actual.size()
      << "; first difference at byte " << first << "\n";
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
