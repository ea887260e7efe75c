#include "io/path.h"

#include <errno.h>
#include <string.h>

// The systems differ here by a character or a call inside each function: a
// file of each system's own would repeat every function around them.

bool IsPathSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// True when c ends the directory part of a name: a separator, or on Windows
// the ':' of a drive ("C:page" is page in the drive's working directory).
static bool EndsDirectoryPart(char c) {
#ifdef _WIN32
  return IsPathSeparator(c) || c == ':';
#else
  return IsPathSeparator(c);
#endif
}

bool SameEntryName(const char* a, const char* b) {
#ifdef _WIN32
  return _stricmp(a, b) == 0;
#else
  return strcmp(a, b) == 0;
#endif
}

size_t DirectoryPrefixLength(const char* path) {
  size_t length = strlen(path);
  while (length > 0 && !EndsDirectoryPart(path[length - 1]))
    --length;
  return length;
}

bool JoinPath(char* out, const char* dir, size_t dir_length, const char* name) {
  const size_t separator_length = dir_length > 0 && !EndsDirectoryPart(dir[dir_length - 1]) ? 1 : 0;
  const size_t name_length = strlen(name);
  if (dir_length + separator_length + name_length >= kPathBufferSize) {
    errno = ENAMETOOLONG;
    return false;
  }
  memmove(out, dir, dir_length);
  if (separator_length != 0)
    out[dir_length] = '/';
  memcpy(out + dir_length + separator_length, name, name_length + 1);
  return true;
}
