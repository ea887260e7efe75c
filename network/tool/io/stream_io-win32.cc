// Buffered file streams on Windows, through the C runtime's calls.
#include "io/stream_io.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/utime.h>
#include <windows.h>

FILE* OpenRegularFile(const char* path, bool for_update, uint64_t* length) {
  struct _stat64 info;
  if (_stat64(path, &info) != 0)
    return NULL;
  if ((info.st_mode & _S_IFMT) != _S_IFREG) {
    errno = EINVAL;
    return NULL;
  }
  *length = static_cast<uint64_t>(info.st_size);
  return fopen(path, for_update ? "r+b" : "rb");
}

FILE* OpenForReadingNoLink(const char* path, uint64_t* length) {
  // The name itself is opened, a reparse point too, and then looked at on
  // the handle, so that nothing can take its place between look and use.
  const HANDLE handle =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, NULL);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
    return NULL;
  }
  BY_HANDLE_FILE_INFORMATION info;
  int refusal = 0;
  if (!GetFileInformationByHandle(handle, &info)) {
    refusal = EACCES;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    refusal = ELOOP;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
             GetFileType(handle) != FILE_TYPE_DISK) {
    refusal = EINVAL;
  }
  const int fd = refusal != 0
                     ? -1
                     : _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd == -1) {
    CloseHandle(handle);
    errno = refusal != 0 ? refusal : EMFILE;
    return NULL;
  }
  *length = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  FILE* stream = _fdopen(fd, "rb");
  if (stream == NULL)
    _close(fd);
  return stream;
}

FILE* OpenOutput(const char* path, const char* mode) {
  // fopen fails on a directory with EACCES, which would send the user to look
  // at permissions: say what is in the way, as POSIX does.
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    errno = EISDIR;
    return NULL;
  }
  return fopen(path, mode);
}

FILE* OpenNamelessStream() {
  // The C runtime's tmpfile makes its file in the root of the current drive,
  // which a user seldom may write: this one lies in the user's temporary
  // directory, open to no one else and removed when closed.
  char dir[MAX_PATH + 1];
  char path[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof dir, dir);
  if (length == 0 || length > sizeof dir || GetTempFileNameA(dir, "pgi", 0, path) == 0) {
    errno = EACCES;
    return NULL;
  }
  const HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, TRUNCATE_EXISTING,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, NULL);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteFileA(path);
    errno = EACCES;
    return NULL;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (fd == -1) {
    CloseHandle(handle);
    return NULL;
  }
  FILE* stream = _fdopen(fd, "w+b");
  if (stream == NULL)
    _close(fd);
  return stream;
}

bool StreamLength(FILE* stream, uint64_t* length) {
  struct _stat64 info;
  if (fflush(stream) != 0 || _fstat64(_fileno(stream), &info) != 0)
    return false;
  *length = static_cast<uint64_t>(info.st_size);
  return true;
}

bool TruncateFile(const char* path, uint64_t length) {
  int fd = _open(path, _O_RDWR | _O_BINARY);
  if (fd < 0)
    return false;
  bool cut = _chsize_s(fd, static_cast<__int64>(length)) == 0;
  return _close(fd) == 0 && cut;
}

bool TouchStream(FILE* stream) {
  return _futime(_fileno(stream), NULL) == 0;
}

bool IsWritableRegularFile(const char* path) {
  struct _stat64 info;
  return _stat64(path, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG &&
         (info.st_mode & _S_IWRITE) != 0;
}

bool SeekStream(FILE* stream, uint64_t offset) {
  return _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}
