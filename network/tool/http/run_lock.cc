#include "http/run_lock.h"

#include <errno.h>

#include "http/file_error.h"

#ifdef _WIN32

#include <windows.h>

namespace {

// Windows locks are mandatory, so the lock is a file of its own that the run
// never opens for anything else; it goes when its last holder closes it.
const char kLockFileName[] = "tmp_lock";
// A lock file whose last holder is closing it cannot be opened for that
// moment: retried this often, this far apart, before it counts as a failure.
const int kOpenAttempts = 500;
const DWORD kOpenRetryMilliseconds = 20;

HANDLE lock_handle = INVALID_HANDLE_VALUE;

}  // namespace

bool LockWorkingDirectory() {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    lock_handle = CreateFileA(kLockFileName, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                              NULL);
    if (lock_handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED)
      break;
    Sleep(kOpenRetryMilliseconds);
  }
  if (lock_handle == INVALID_HANDLE_VALUE) {
    errno = EACCES;
    PrintFileError(kFileLocked, "working directory");
    return false;
  }
  OVERLAPPED whole_file = {};
  if (!LockFileEx(lock_handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole_file)) {
    errno = EACCES;
    PrintFileError(kFileLocked, "working directory");
    CloseHandle(lock_handle);
    lock_handle = INVALID_HANDLE_VALUE;
    return false;
  }
  return true;
}

void UnlockWorkingDirectory() {
  if (lock_handle != INVALID_HANDLE_VALUE) {
    CloseHandle(lock_handle);
    lock_handle = INVALID_HANDLE_VALUE;
  }
}

#else

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

#endif
