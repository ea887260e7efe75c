// The replacement of a file on Windows: the system follows the links, a
// device is written in place, and the move replaces the file it lands on.
#include "io/replacement.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

#include "io/replacement_system.h"
#include "io/stream_io.h"

uint64_t ProcessNumber() {
  return static_cast<uint64_t>(_getpid());
}

int CreateExclusive(const char* path) {
  return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

bool FlushToDisk(FILE* stream) {
  if (_commit(_fileno(stream)) == 0)
    return true;
  errno = EIO;
  return false;
}

// A temporary is held by being open: a file open without delete sharing, as
// every temporary is while it is written, cannot be removed by another
// program.
bool HoldTemporary(int) {
  return true;
}

void RemoveUnheldTemporary(const char* path) {
  struct stat info;
  if (stat(path, &info) == 0 && (info.st_mode & S_IFMT) == S_IFREG)
    remove(path);
}

void RemoveLeftoversIn(const char* prefix, size_t prefix_length, const LeftoverSweep& sweep) {
  char pattern[kPathBufferSize];
  if (!JoinPath(pattern, prefix, prefix_length, "*.partial"))
    return;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE)
    return;
  do {
    RemoveIfLeftover(prefix, prefix_length, found.cFileName, sweep);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

namespace {

const char kLongPathPrefix[] = "\\\\?\\";
const char kLongUncPrefix[] = "\\\\?\\UNC\\";

// Puts into resolved the ordinary form of a name GetFinalPathNameByHandleA
// gave: "C:\dir\file" for "\\?\C:\dir\file", "\\server\share" for
// "\\?\UNC\server\share".
bool WithoutLongPathPrefix(const char* final_name, char* resolved) {
  const size_t unc_length = sizeof kLongUncPrefix - 1;
  const size_t prefix_length = sizeof kLongPathPrefix - 1;
  if (strncmp(final_name, kLongUncPrefix, unc_length) == 0)
    return JoinPath(resolved, "\\\\", 2, final_name + unc_length);
  if (strncmp(final_name, kLongPathPrefix, prefix_length) == 0)
    return JoinPath(resolved, "", 0, final_name + prefix_length);
  return JoinPath(resolved, "", 0, final_name);
}

// True when path, opened with open_flags (FILE_FLAG_OPEN_REPARSE_POINT for
// the name itself), names a character device (NUL, COM1): it has no
// directory to hold a temporary, and is written in place.
bool IsDevice(const char* path, DWORD open_flags) {
  HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, open_flags, NULL);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  const bool device = GetFileType(handle) == FILE_TYPE_CHAR;
  CloseHandle(handle);
  return device;
}

}  // namespace

bool FollowLinks(const char* path, char* resolved) {
  // The system follows every link and junction on the way to an existing
  // file; a final name other than the given name's own full form means the
  // name went through one.  A name that does not exist is its own end.
  HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
  if (handle == INVALID_HANDLE_VALUE)
    return JoinPath(resolved, "", 0, path);
  char final_name[kPathBufferSize];
  const DWORD final_length =
      GetFinalPathNameByHandleA(handle, final_name, sizeof final_name, FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  char full_name[kPathBufferSize];
  const DWORD full_length = GetFullPathNameA(path, sizeof full_name, full_name, NULL);
  // A device has no final name to give: it is taken as it stands.
  if (final_length == 0 || final_length >= sizeof final_name || full_length == 0 ||
      full_length >= sizeof full_name)
    return JoinPath(resolved, "", 0, path);
  if (!WithoutLongPathPrefix(final_name, resolved))
    return false;
  if (_stricmp(resolved, full_name) == 0)
    return JoinPath(resolved, "", 0, path);
  return true;
}

// MayReplace for final_path opened with open_flags, as IsDevice takes them.
static bool MayReplaceOpened(const char* final_path, DWORD open_flags) {
  const DWORD attributes = GetFileAttributesA(final_path);
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return true;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    errno = EISDIR;
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    errno = EACCES;
    return false;
  }
  if (IsDevice(final_path, open_flags))
    return true;
  // The move over the file needs it opened for deletion, which another
  // program that holds it open may not allow: asked now, so that a run does
  // not move one output into place and then fail at the next.
  HANDLE handle =
      CreateFileA(final_path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | open_flags, NULL);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EACCES;
    return false;
  }
  CloseHandle(handle);
  return true;
}

bool MayReplace(const char* final_path) {
  return MayReplaceOpened(final_path, 0);
}

bool FollowLinksAndIdentify(const char* path, char* resolved, bool* identified, bool* missing,
                            FileIdentity* identity) {
  if (!FollowLinks(path, resolved))
    return false;
  *identified = IdentifyFile(resolved, identity);
  *missing = false;
  return true;
}

// Creates the temporary of replacement's final file.  Returns its stream, or
// NULL with errno set and nothing pending.
static FILE* OpenTemporary(Replacement* replacement) {
  int fd = CreateTemporary(replacement->final_path, replacement->temp_path);
  if (fd < 0) {
    replacement->temp_path[0] = '\0';
    return NULL;
  }
  FILE* stream = _fdopen(fd, "wb");
  if (stream == NULL) {
    _close(fd);
    DiscardReplacement(replacement);
  }
  return stream;
}

// Opens the replacement of replacement->final_path, opened with open_flags as
// IsDevice takes them.
static FILE* OpenReplacementOfFinal(Replacement* replacement, DWORD open_flags) {
  if (!MayReplaceOpened(replacement->final_path, open_flags))
    return NULL;
  if (IsDevice(replacement->final_path, open_flags))
    return OpenOutput(replacement->final_path, "wb");
  return OpenTemporary(replacement);
}

FILE* OpenNewReplacement(const char* final_path, Replacement* replacement) {
  replacement->temp_path[0] = '\0';
  if (!JoinPath(replacement->final_path, "", 0, final_path))
    return NULL;
  return OpenTemporary(replacement);
}

FILE* OpenReplacement(const char* output_path, Replacement* replacement) {
  replacement->temp_path[0] = '\0';
  if (!FollowLinks(output_path, replacement->final_path))
    return NULL;
  return OpenReplacementOfFinal(replacement, 0);
}

FILE* OpenReplacementOfName(const char* output_path, Replacement* replacement) {
  replacement->temp_path[0] = '\0';
  // The move replaces a link itself, never what it points to.
  if (!JoinPath(replacement->final_path, "", 0, output_path))
    return NULL;
  return OpenReplacementOfFinal(replacement, FILE_FLAG_OPEN_REPARSE_POINT);
}

bool CommitReplacement(Replacement* replacement, CommitMode) {
  if (replacement->temp_path[0] == '\0')
    return true;
  if (MoveFileExA(replacement->temp_path, replacement->final_path,
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    replacement->temp_path[0] = '\0';
    return true;
  }
  DiscardReplacement(replacement);
  errno = EACCES;
  return false;
}

bool MoveName(const char* from, const char* to) {
  // rename() will not replace a file that exists; the move does, and moves a
  // link itself.
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  const DWORD error = GetLastError();
  errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
  return false;
}
