// bench_copy: writes the files named on its command line, one after the other,
// to standard output, as cat does, but always through read and write in cat's
// own 128 KiB blocks.  cat on Linux copies between regular files inside the
// kernel (copy_file_range), which no program that reads its input itself can
// do; this copy shows what reading and writing the same bytes costs.
//
//   bench_copy FILE...
//
// Ends with 0, or with 1 after printing why.  POSIX only, like the benchmark.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

// The block GNU cat reads and writes when the kernel cannot copy for it.
const size_t kBlockSize = 128 * 1024;

// Writes size bytes to standard output.  Returns true, or false after printing
// why.
bool WriteOut(const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(STDOUT_FILENO, data, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      fprintf(stderr, "bench_copy: cannot write: %s\n", strerror(errno));
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Copies the file at path to standard output.  Returns true, or false after
// printing why.
bool CopyFile(const char* path) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) {
    fprintf(stderr, "bench_copy: cannot open %s: %s\n", path, strerror(errno));
    return false;
  }
  static char block[kBlockSize];
  for (;;) {
    ssize_t got = read(fd, block, kBlockSize);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      fprintf(stderr, "bench_copy: cannot read %s: %s\n", path, strerror(errno));
      close(fd);
      return false;
    }
    if (got == 0)
      break;
    if (!WriteOut(block, static_cast<size_t>(got))) {
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: bench_copy FILE...\n");
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    if (!CopyFile(argv[i]))
      return 1;
  }
  return 0;
}
