#include "io/stream_io.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/utime.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef _WIN32

// Opens an existing regular file for update, or for reading only, and sets
// *length to its length.
static FILE* OpenRegularFile(const char* path, bool for_update, uint64_t* length) {
  struct _stat64 info;
  if (_stat64(path, &info) != 0) return NULL;
  if ((info.st_mode & _S_IFMT) != _S_IFREG) {
    errno = EINVAL;
    return NULL;
  }
  *length = static_cast<uint64_t>(info.st_size);
  return fopen(path, for_update ? "r+b" : "rb");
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

bool StreamLength(FILE* stream, uint64_t* length) {
  struct _stat64 info;
  if (fflush(stream) != 0 || _fstat64(_fileno(stream), &info) != 0) return false;
  *length = static_cast<uint64_t>(info.st_size);
  return true;
}

bool TruncateFile(const char* path, uint64_t length) {
  int fd = _open(path, _O_RDWR | _O_BINARY);
  if (fd < 0) return false;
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

#else

// Wraps the descriptor in a stream, first turning O_NONBLOCK off again where
// it matters: on a pipe or a device, where writes would otherwise fail
// instead of waiting (a regular file ignores the flag).  Returns NULL, with
// the descriptor closed, on failure.
static FILE* StreamOfDescriptor(int fd, const char* mode, mode_t file_type) {
  if (file_type != S_IFREG) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
      close(fd);
      return NULL;
    }
  }
  FILE* stream = fdopen(fd, mode);
  if (stream == NULL)
    close(fd);
  return stream;
}

// Opens an existing regular file for update, or for reading only, and sets
// *length to its length.
static FILE* OpenRegularFile(const char* path, bool for_update, uint64_t* length) {
  // O_NONBLOCK keeps the open itself from waiting on a pipe; the file type is
  // checked on the descriptor so that it cannot change between check and use.
  int fd = open(path, (for_update ? O_RDWR : O_RDONLY) | O_NONBLOCK);
  if (fd < 0) return NULL;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;
    return NULL;
  }
  *length = static_cast<uint64_t>(info.st_size);
  return StreamOfDescriptor(fd, for_update ? "r+b" : "rb", S_IFREG);
}

FILE* OpenOutput(const char* path, const char* mode) {
  const int kCreateMode = 0666;  // narrowed by the user's umask, as fopen does
  int access = mode[0] == 'a' ? O_APPEND : O_TRUNC;
  access |= strchr(mode, '+') != NULL ? O_RDWR : O_WRONLY;
  // O_NONBLOCK makes the open of a pipe without a reader fail with ENXIO
  // instead of waiting for one.
  int fd = open(path, access | O_CREAT | O_NONBLOCK, kCreateMode);
  if (fd < 0)
    return NULL;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    close(fd);
    return NULL;
  }
  return StreamOfDescriptor(fd, mode, info.st_mode & S_IFMT);
}

bool StreamLength(FILE* stream, uint64_t* length) {
  struct stat info;
  if (fflush(stream) != 0 || fstat(fileno(stream), &info) != 0) return false;
  *length = static_cast<uint64_t>(info.st_size);
  return true;
}

bool TruncateFile(const char* path, uint64_t length) {
  return truncate(path, static_cast<off_t>(length)) == 0;
}

bool TouchStream(FILE* stream) {
  return futimens(fileno(stream), NULL) == 0;
}

bool IsWritableRegularFile(const char* path) {
  struct stat info;
  return lstat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, W_OK) == 0;
}

#endif

FILE* OpenExistingForUpdate(const char* path) {
  uint64_t length = 0;
  return OpenRegularFile(path, true, &length);
}

FILE* OpenForReading(const char* path) {
  uint64_t length = 0;
  return OpenRegularFile(path, false, &length);
}

FILE* OpenBlockInput(const char* path, uint64_t* length) {
  FILE* stream = OpenRegularFile(path, true, length);
  if (stream != NULL && setvbuf(stream, NULL, _IONBF, 0) != 0) {
    fclose(stream);
    return NULL;
  }
  return stream;
}

bool WriteAll(FILE* stream, const void* data, size_t size) {
  return fwrite(data, 1, size, stream) == size;
}

bool CloseChecked(FILE* stream) {
  bool flushed = fflush(stream) == 0;
  int saved = errno;
  bool closed = fclose(stream) == 0;
  if (!flushed) errno = saved;
  return flushed && closed;
}

const char* LastErrorText() {
  return strerror(errno);
}
