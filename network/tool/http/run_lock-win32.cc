// The run's lock on Windows: an exclusive lock on a file of its own.
#include "http/run_lock.h"

#include <errno.h>
#include <windows.h>

#include "http/file_error.h"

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
    lock_handle =
        CreateFileA(kLockFileName, GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, NULL);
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
