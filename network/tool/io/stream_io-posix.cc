// Buffered file streams on POSIX systems, over descriptors opened without
// waiting on a pipe or a device.
#include "io/stream_io.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Opens the regular file at path with flags (an access mode and more) as a
// stream of mode.  Returns NULL, with errno set, as OpenRegularFile does.
static FILE* OpenRegularDescriptor(const char* path, int flags, const char* mode,
                                   uint64_t* length) {
  // O_NONBLOCK keeps the open itself from waiting on a pipe; the file type is
  // checked on the descriptor so that it cannot change between check and use.
  int fd = open(path, flags | O_NONBLOCK);
  if (fd < 0)
    return NULL;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;
    return NULL;
  }
  *length = static_cast<uint64_t>(info.st_size);
  return StreamOfDescriptor(fd, mode, S_IFREG);
}

FILE* OpenRegularFile(const char* path, bool for_update, uint64_t* length) {
  return OpenRegularDescriptor(path, for_update ? O_RDWR : O_RDONLY, for_update ? "r+b" : "rb",
                               length);
}

FILE* OpenForReadingNoLink(const char* path, uint64_t* length) {
  return OpenRegularDescriptor(path, O_RDONLY | O_NOFOLLOW, "rb", length);
}

FILE* OpenNamelessStream() {
  return tmpfile();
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
  if (fflush(stream) != 0 || fstat(fileno(stream), &info) != 0)
    return false;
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

bool SeekStream(FILE* stream, uint64_t offset) {
  return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}
