#include "io/console.h"

#include <errno.h>
#include <stdio.h>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef _WIN32

void GuardStandardStreams() {
  FILE* const streams[] = {stdin, stdout, stderr};
  const char* const modes[] = {"rb", "wb", "wb"};
  for (int i = 0; i < 3; ++i) {
    const int fd = _fileno(streams[i]);
    if (fd < 0 || _get_osfhandle(fd) < 0)
      freopen("NUL", modes[i], streams[i]);
  }
}

#else

void GuardStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
      continue;
    // open takes the lowest free descriptor, which is this one.
    const int null_fd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

#endif

int ConsoleFailure() {
  if (fflush(stdout) != 0)
    return errno != 0 ? errno : EIO;
  // An earlier flush (before a key wait) may have failed with nothing left
  // to write now.
  return ferror(stdout) ? EIO : 0;
}
