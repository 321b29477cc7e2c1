// The I/O floor of a batch compile: what any compiler of these sources must at least do.
//
//   io_floor bare DIR MANIFEST   lists DIR, reads every *.TXT in byte order and, per source,
//                                writes one file of that source's output size
//   io_floor full DIR MANIFEST   the same, plus the two console lines per source and the
//                                output made as an unnamed file and named as mivotac names it:
//                                linked straight to its name where nothing stands there, else
//                                linked to a temporary name and renamed over the old file
//
// In a clean build the full floor names each file with exactly the calls of mivotac (O_TMPFILE,
// write, linkat, close). What mivotac does besides, it needs for its rules: the fstat of each
// source (a regular file, and which one, so that its output never replaces it), the look at what
// stands at the output name, and in a rebuild the check that the old file may be written and the
// ending signals held over the temporary name (blocked, checked for one that came, let through
// after the rename). The floor holds no signals in either case.
//
// MANIFEST has one line per source, in the same order: "SOURCE OUTPUT SIZE". Nothing is parsed
// and nothing is checked beyond that; the written bytes are zeros.
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 64 * 1024, kMaxOutput = 1 << 20 };

static char block[kBlock];
static char output[kMaxOutput];

static int CompareNames(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

static int HasSuffix(const char* name, const char* suffix) {
  const size_t n = strlen(name), s = strlen(suffix);
  return n >= s && memcmp(name + n - s, suffix, s) == 0;
}

static void Fail(const char* what, const char* name) {
  fprintf(stderr, "io_floor: %s %s: %s\n", what, name, strerror(errno));
  exit(1);
}

// Gives the unnamed file `fd` the name `target`. Linking by the descriptor needs a capability on
// older kernels; without it, once failed, through /proc.
static int Link(int fd, int dir_fd, const char* target) {
  static int by_descriptor = 1;
  if (by_descriptor) {
    if (linkat(fd, "", dir_fd, target, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
    by_descriptor = 0;
  }
  char proc_path[64];
  snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, proc_path, dir_fd, target, AT_SYMLINK_FOLLOW);
}

static void WriteLine(const char* text, const char* name) {
  char line[512];
  const int n = snprintf(line, sizeof line, "\xFE %s%s\r\n", text, name);
  if (write(STDOUT_FILENO, line, (size_t)n) != n) Fail("console", name);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: io_floor bare|full DIR MANIFEST\n");
    return 2;
  }
  const int full = strcmp(argv[1], "full") == 0;
  const char* dir = argv[2];
  FILE* manifest = fopen(argv[3], "r");
  if (!manifest) Fail("open", argv[3]);

  const int dir_fd = open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) Fail("open", dir);
  DIR* listing = opendir(dir);
  if (!listing) Fail("list", dir);
  size_t count = 0, room = 4096;
  char** names = malloc(room * sizeof *names);
  for (struct dirent* entry; (entry = readdir(listing)) != NULL;) {
    if (!HasSuffix(entry->d_name, ".TXT")) continue;
    if (count == room) names = realloc(names, (room *= 2) * sizeof *names);
    names[count++] = strdup(entry->d_name);
  }
  closedir(listing);
  qsort(names, count, sizeof *names, CompareNames);

  for (size_t i = 0; i < count; ++i) {
    char source[256], name[256];
    long size;
    if (fscanf(manifest, "%255s %255s %ld", source, name, &size) != 3 ||
        strcmp(source, names[i]) != 0 || size < 0 || size > kMaxOutput) {
      fprintf(stderr, "io_floor: manifest does not match %s\n", names[i]);
      return 1;
    }
    if (full) WriteLine("Reading file ", names[i]);
    const int in = openat(dir_fd, names[i], O_RDONLY | O_CLOEXEC);
    if (in < 0) Fail("open", names[i]);
    for (ssize_t n; (n = read(in, block, sizeof block)) != 0;) {
      if (n < 0) Fail("read", names[i]);
    }
    close(in);

    if (!full) {
      const int out = openat(dir_fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (out < 0 || write(out, output, (size_t)size) != size) Fail("write", name);
      close(out);
      continue;
    }
    WriteLine("Writing file ", name);
    const int out = openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (out < 0 || write(out, output, (size_t)size) != size) Fail("write", name);
    // mivotac knows from its look at the name whether something stands there; the floor learns
    // it from the link, which costs the same one call.
    if (Link(out, dir_fd, name) == 0) {
      close(out);
      continue;
    }
    if (errno != EEXIST) Fail("link", name);
    char temporary[300];
    snprintf(temporary, sizeof temporary, ".%s.floor", name);
    if (Link(out, dir_fd, temporary) != 0) Fail("link", name);
    close(out);
    if (renameat(dir_fd, temporary, dir_fd, name) != 0) Fail("rename", name);
  }
  return 0;
}
