#include "stream_io.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef _WIN32

static FILE* OpenRegularFile(const char* path, const char* mode) {
  struct _stat64 info;
  if (_stat64(path, &info) != 0) return NULL;
  if ((info.st_mode & _S_IFMT) != _S_IFREG) {
    errno = EINVAL;
    return NULL;
  }
  return fopen(path, mode);
}

FILE* OpenExistingForUpdate(const char* path) {
  return OpenRegularFile(path, "r+b");
}

FILE* OpenForReading(const char* path) {
  return OpenRegularFile(path, "rb");
}

FILE* OpenOutput(const char* path, const char* mode) {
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

bool IsRegularStream(FILE* stream) {
  struct _stat64 info;
  return _fstat64(_fileno(stream), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
}

bool CommitReplacement(const char* temp_path, const char* final_path) {
  if (MoveFileExA(temp_path, final_path, MOVEFILE_REPLACE_EXISTING)) return true;
  errno = EACCES;
  remove(temp_path);
  return false;
}

#else

// Turns O_NONBLOCK off again once an open no longer needs it, and wraps the
// descriptor in a stream.  Returns NULL, with the descriptor closed, on failure.
static FILE* StreamOfDescriptor(int fd, const char* mode) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    close(fd);
    return NULL;
  }
  FILE* stream = fdopen(fd, mode);
  if (stream == NULL)
    close(fd);
  return stream;
}

static FILE* OpenRegularFile(const char* path, int access, const char* mode) {
  // O_NONBLOCK keeps the open itself from waiting on a pipe; the file type is
  // checked on the descriptor so that it cannot change between check and use.
  int fd = open(path, access | O_NONBLOCK);
  if (fd < 0) return NULL;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;
    return NULL;
  }
  return StreamOfDescriptor(fd, mode);
}

FILE* OpenExistingForUpdate(const char* path) {
  return OpenRegularFile(path, O_RDWR, "r+b");
}

FILE* OpenForReading(const char* path) {
  return OpenRegularFile(path, O_RDONLY, "rb");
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
  return StreamOfDescriptor(fd, mode);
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

bool IsRegularStream(FILE* stream) {
  struct stat info;
  return fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode);
}

bool CommitReplacement(const char* temp_path, const char* final_path) {
  if (rename(temp_path, final_path) == 0) return true;
  int saved = errno;
  remove(temp_path);
  errno = saved;
  return false;
}

#endif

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

FILE* CreateReplacement(const char* final_path, char* temp_path) {
  // One fixed suffix: a run that died leaves at most one stray file, which the
  // next run truncates and reuses.
  int written = snprintf(temp_path, kPathBufferSize, "%s.partial", final_path);
  if (written < 0 || static_cast<size_t>(written) >= kPathBufferSize) {
    errno = ENAMETOOLONG;
    return NULL;
  }
  return OpenOutput(temp_path, "wb");
}
