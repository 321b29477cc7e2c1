/*
 * Starts a program as a child process, feeds its input, gathers its output and reports how it
 * ended. The constructor makes the pipes and any pseudo-terminal, forks, and returns once the exec
 * has happened or a setup step has reported its failure through a pipe of its own. Pump then moves
 * bytes both ways for ReadLine, which stops at a line, and for Wait, which drains the outputs and
 * reaps the child. A descriptor of -1 means closed, and a `pid_` of -1 means reaped; the
 * destructor kills and reaps a child that was not waited for.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace mivota::test {
namespace {

// The steps of setting a child up, for the report of the one that failed.
enum class Step {
  kInput,
  kOutput,
  kTerminal,
  kDirectory,
  kFileSizeLimit,
  kUser,
  kAddressSpace,
  kExec
};

const char* Describe(Step step) {
  switch (step) {
    case Step::kInput:
      return "cannot connect standard input";
    case Step::kOutput:
      return "cannot connect standard output";
    case Step::kTerminal:
      return "cannot take the pseudo-terminal";
    case Step::kDirectory:
      return "cannot change to the directory";
    case Step::kFileSizeLimit:
      return "cannot set the file-size limit";
    case Step::kUser:
      return "cannot run as the user";
    case Step::kAddressSpace:
      return "cannot set the address-space limit";
    case Step::kExec:
      return "cannot start the program";
  }
  return "cannot set the child up";
}

// Reports from the child, before its exec, which step failed and why, then ends it. Only
// async-signal-safe calls: the test may have threads.
[[noreturn]] void FailStep(int report_fd, Step step, int status) {
  // `errno` is copied before the write can change it. The parent reads these two ints back in the
  // same order.
  const int report[2] = {static_cast<int>(step), errno};
  [[maybe_unused]] const ssize_t n = ::write(report_fd, report, sizeof report);
  ::_exit(status);
}

// The environment of a child: the test's own or `options.env`, then `options.extra_env`.
std::vector<std::string> EnvironmentOf(const RunOptions& options) {
  std::vector<std::string> environment;
  if (options.env) {
    environment = *options.env;
  } else {
    for (char** var = environ; *var != nullptr; ++var) environment.emplace_back(*var);
  }
  for (const std::string& var : options.extra_env) {
    const std::size_t equals = var.find('=');
    // The "=" belongs to the prefix, so "A=2" replaces "A=1" but leaves "AB=1". Dropping the old
    // entry matters because a lookup could otherwise find it first. An entry without "=" also
    // removes the old definition.
    const std::string prefix = equals == std::string::npos ? var + "=" : var.substr(0, equals + 1);
    std::erase_if(environment, [&](const std::string& old) { return old.starts_with(prefix); });
    environment.push_back(var);
  }
  return environment;
}

// The pointers borrow from `strings`, which must outlive them unchanged. The final null ends the
// array as execve requires.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

bool SetLimit(int resource, long bytes) {
  // Soft and hard limit are equal, so an unprivileged child cannot raise the limit again.
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  return ::setrlimit(resource, &limit) == 0;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  // Guards against closing a number twice after the system has given it to another file.
  fd = -1;
}

}  // namespace

RunOptions ProgramIn(const std::string& cwd, const std::vector<std::string>& args,
                     const std::string& program) {
  RunOptions options;
  // The program is started by execve after the change to `cwd`: PATH is not searched, and a
  // relative program path is resolved from `cwd`.
  options.argv = {program};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.cwd = cwd;
  return options;
}

Child::Child(const RunOptions& options) : to_write_(options.stdin_bytes) {
  // A child that closes its standard input early must not end the test.
  static const bool pipe_signal_ignored = (::signal(SIGPIPE, SIG_IGN), true);
  (void)pipe_signal_ignored;

  int in_pipe[2], out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, report_pipe[2];
  int master = -1, slave = -1;
  // Close-on-exec drops the originals while the copies made by dup2 survive. Otherwise the program
  // would inherit the write end of its own standard input and not see its end.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(report_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  using OnTerminal = RunOptions::OnTerminal;
  const bool out_on_terminal = options.terminal && options.on_terminal != OnTerminal::kErrorOnly;
  const bool err_on_terminal = options.terminal && options.on_terminal != OnTerminal::kOutputOnly;
  if (options.terminal) {
    // Raw mode passes the bytes through unchanged; the usual output processing would turn LF into
    // CR LF.
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
  }
  if ((!out_on_terminal && ::pipe2(out_pipe, O_CLOEXEC) != 0) ||
      (!err_on_terminal && ::pipe2(err_pipe, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  // With no reader left, a write by the child raises SIGPIPE, or fails with EPIPE if it ignores
  // the signal.
  if (options.stdout_to_closed_pipe) {
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  // Everything the child needs is made before the fork: after it, only system calls.
  const std::vector<std::string> environment = EnvironmentOf(options);
  std::vector<char*> argv = Pointers(options.argv);
  std::vector<char*> envp = Pointers(environment);
  const int report = report_pipe[1];

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Ignored signals stay ignored across an exec, so the SIGPIPE setting made above would reach
    // the program. The requested ones are ignored afterwards so that they win.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) ::signal(sig, SIG_DFL);
    for (const int sig : options.ignored_signals) ::signal(sig, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::dup2(in_pipe[0], STDIN_FILENO) < 0) FailStep(report, Step::kInput, 126);
    if (options.terminal) {
      ::close(master);
      // setsid must come first, since a process has to lead a session before it can take a
      // controlling terminal. Standard input stays the pipe even with a terminal.
      if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0 ||
          (out_on_terminal && ::dup2(slave, STDOUT_FILENO) < 0) ||
          (err_on_terminal && ::dup2(slave, STDERR_FILENO) < 0)) {
        FailStep(report, Step::kTerminal, 126);
      }
    }
    // Standard output and error: a path, a pipe, or closed, where not on the terminal.
    const auto connect = [&](const std::string& path, int pipe_end, int target) {
      if (!path.empty()) {
        // There is no O_CREAT, so the path must exist already.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || ::dup2(fd, target) < 0) FailStep(report, Step::kOutput, 126);
      } else if (::dup2(pipe_end, target) < 0) {
        FailStep(report, Step::kOutput, 126);
      }
    };
    if (!out_on_terminal) {
      if (options.close_stdout) {
        ::close(STDOUT_FILENO);
      } else {
        connect(options.stdout_path, out_pipe[1], STDOUT_FILENO);
      }
    }
    if (!err_on_terminal) connect(options.stderr_path, err_pipe[1], STDERR_FILENO);
    // openpty sets no close-on-exec flag, so the slave is closed by hand, unless its number is one
    // of the three standard streams.
    if (slave > STDERR_FILENO) ::close(slave);
    // This follows the opening of the output paths, so relative ones are resolved from the test's
    // own directory.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) {
      FailStep(report, Step::kDirectory, 126);
    }
    if (options.file_size_limit) {
      // With the signal ignored, a write over the limit fails with EFBIG instead of killing the
      // program.
      if (!options.file_size_signal) ::signal(SIGXFSZ, SIG_IGN);
      if (!SetLimit(RLIMIT_FSIZE, *options.file_size_limit)) {
        FailStep(report, Step::kFileSizeLimit, 126);
      }
    }
    // Groups go before the user, because giving up the user id also gives up the right to change
    // them. Setting the real, effective and saved ids leaves no way back.
    if (options.uid &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(options.gid, options.gid, options.gid) != 0 ||
         ::setresuid(*options.uid, *options.uid, *options.uid) != 0)) {
      FailStep(report, Step::kUser, 126);
    }
    if (options.address_space_limit && !SetLimit(RLIMIT_AS, *options.address_space_limit)) {
      FailStep(report, Step::kAddressSpace, 126);
    }
    ::execve(argv[0], argv.data(), envp.data());
    // Reached only when execve failed, since a successful one does not return.
    FailStep(report, Step::kExec, 127);
  }

  ::close(in_pipe[0]);
  ::close(report_pipe[1]);
  // The parent must drop its copies of the child's ends, or its reads would not see the end of
  // output after the child exits.
  if (slave >= 0) ::close(slave);
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  if (err_pipe[1] >= 0) ::close(err_pipe[1]);
  // The report pipe closes at the exec: nothing in it means the program started.
  int failure[2];
  std::size_t got = 0;
  for (ssize_t n; got < sizeof failure; got += static_cast<std::size_t>(n)) {
    n = ::read(report_pipe[0], reinterpret_cast<char*>(failure) + got, sizeof failure - got);
    if (n < 0 && errno == EINTR) {
      // The loop header adds `n` to `got`, so an interrupted read has to count as 0, not -1.
      n = 0;
      continue;
    }
    if (n <= 0) break;
  }
  ::close(report_pipe[0]);
  if (got == sizeof failure) {
    setup_error_ =
        std::string(Describe(static_cast<Step>(failure[0]))) + ": " + std::strerror(failure[1]);
  }

  in_ = in_pipe[1];
  ::fcntl(in_, F_SETFL, O_NONBLOCK);  // a write must never wait on a child that waits on us
  // Closing at once gives a child without input its end of file immediately.
  if (to_write_.empty()) CloseFd(in_);
  out_ = out_on_terminal ? master : out_pipe[0];
  // When both streams share the terminal, its master belongs to `out_` alone and error text
  // arrives in `out_bytes_`. Two owners would close it twice.
  err_ = err_on_terminal ? (out_on_terminal ? -1 : master) : err_pipe[0];
}

Child::~Child() {
  CloseFd(in_);
  CloseFd(out_);
  CloseFd(err_);
  // The check matters: kill with -1 would signal every process the test may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void Child::Pump(bool until_line) {
  char buffer[65536];
  std::size_t in_at = 0;
  for (;;) {
    // A line left over from an earlier call is enough, so nothing is polled in that case. Both
    // outputs and the input are otherwise served together, so that neither side blocks on a full
    // pipe.
    if (until_line && (out_bytes_.find('\n') != std::string::npos || out_ < 0)) break;
    // Unsent input does not keep the loop going once both outputs have ended.
    if (out_ < 0 && err_ < 0) break;
    pollfd fds[3];
    int* fd_of[3];
    nfds_t count = 0;
    for (int* fd : {&out_, &err_, &in_}) {
      if (*fd < 0) continue;
      fds[count] = {*fd, static_cast<short>(fd == &in_ ? POLLOUT : POLLIN), 0};
      fd_of[count++] = fd;
    }
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (nfds_t i = 0; i < count; ++i) {
      // Hang-ups and errors are reported here too, without being asked for; the read or write
      // below then finds out which it was.
      if (fds[i].revents == 0) continue;
      int& fd = *fd_of[i];
      if (&fd == &in_) {
        const ssize_t n = ::write(fd, to_write_.data() + in_at, to_write_.size() - in_at);
        if (n > 0) in_at += static_cast<std::size_t>(n);
        // A child that closed its input gives EPIPE, which ends the feeding without failing the
        // test. A full pipe gives EAGAIN and is tried again.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || in_at == to_write_.size()) {
          CloseFd(fd);
        }
        continue;
      }
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        (&fd == &out_ ? out_bytes_ : err_bytes_).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        CloseFd(fd);  // the end, or EIO on a terminal whose every slave side is closed
      }
    }
  }
  // The next Pump counts from 0 again, so the sent bytes must go; `written_` keeps the total.
  to_write_.erase(0, in_at);
  written_ += in_at;
}

std::optional<std::string> Child::ReadLine() {
  Pump(true);
  const std::size_t lf = out_bytes_.find('\n');
  // An unfinished last line stays in `out_bytes_` for Wait. From "ab\ncd" the call returns "ab\n"
  // and keeps "cd".
  if (lf == std::string::npos) return std::nullopt;
  std::string line = out_bytes_.substr(0, lf + 1);
  out_bytes_.erase(0, lf + 1);
  return line;
}

void Child::CloseOutput() { CloseFd(out_); }

// Valid only before Wait, which sets `pid_` to -1.
void Child::Signal(int signal) { ::kill(pid_, signal); }

RunResult Child::Wait() {
  // Draining comes before the wait, because a child blocked on a full pipe would not exit. The
  // input is closed next for a child that still reads it after closing its outputs.
  Pump(false);
  CloseFd(in_);
  RunResult result;
  int status = 0;
  rusage usage{};
  while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // Either the exit status or the signal is filled in; the other keeps its default.
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.max_rss_kb = usage.ru_maxrss;
  result.stdin_taken = written_;
  result.out = std::move(out_bytes_);
  result.err = std::move(err_bytes_);
  result.setup_error = setup_error_;
  // Moved-from strings have unspecified content, so they are emptied explicitly.
  out_bytes_.clear();
  err_bytes_.clear();
  return result;
}

}  // namespace mivota::test
