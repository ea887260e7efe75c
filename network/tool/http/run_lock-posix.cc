// The run's lock on POSIX systems: flock on the working directory.
#include "http/run_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "http/file_error.h"

namespace {

// The directory itself is locked, so no file is added to it; flock, not fcntl,
// whose lock the close of any descriptor of the file would drop.
int lock_fd = -1;

}  // namespace

bool LockWorkingDirectory() {
  lock_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int locked = lock_fd < 0 ? -1 : 0;
  while (lock_fd >= 0 && (locked = flock(lock_fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    PrintFileError(kFileLocked, "working directory");
    if (lock_fd >= 0)
      close(lock_fd);
    lock_fd = -1;
    return false;
  }
  return true;
}

void UnlockWorkingDirectory() {
  if (lock_fd >= 0) {
    close(lock_fd);
    lock_fd = -1;
  }
}
