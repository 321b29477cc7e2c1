// Runs a command with its standard output to /dev/null and prints its peak resident memory in
// KiB. A child's peak counts the memory of the process it was forked from, so this small program
// does the forking rather than the benchmark script. The command's address space is laid out
// without randomisation, which otherwise moves its peak by some 100 KiB from run to run. The
// command must exit with status 0, or, after --any-status, with any status (standard error then
// goes to /dev/null too).
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  const int any_status = argc > 1 && strcmp(argv[1], "--any-status") == 0;
  argv += any_status;
  argc -= any_status;
  if (argc < 2) {
    fprintf(stderr, "usage: peak_rss [--any-status] COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    if (any_status) dup2(null, STDERR_FILENO);
    personality(ADDR_NO_RANDOMIZE);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status;
  struct rusage usage;
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127 ||
      (!any_status && WEXITSTATUS(status) != 0)) {
    return 1;
  }
  printf("%ld\n", usage.ru_maxrss);
  return 0;
}
