/*
 * Thin helpers over OpenRegularFile and stdio that signal failure by NULL or false, the reason
 * being read from errno.
 */
#include "io/stream_io.h"

#include <errno.h>
#include <string.h>

FILE* OpenExistingForUpdate(const char* path) {
  uint64_t length = 0;
  return OpenRegularFile(path, true, &length);
}

FILE* OpenForReading(const char* path) {
  uint64_t length = 0;
  return OpenRegularFile(path, false, &length);
}

FILE* OpenBlockInput(const char* path, uint64_t* length) {
  FILE* stream = OpenRegularFile(path, false, length);
  // The C standard allows setvbuf only before any other operation on the stream.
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
  // The fclose below may overwrite errno, which would hide why the flush failed.
  int saved = errno;
  bool closed = fclose(stream) == 0;
  if (!flushed)
    errno = saved;
  return flushed && closed;
}

const char* LastErrorText() {
  return strerror(errno);
}
