// Which file a name stands for on Windows: the volume's serial number and the
// file's index, as the system gives them for an open handle.
#include "io/file_identity.h"

#include <errno.h>
#include <io.h>
#include <windows.h>

static bool IdentifyHandle(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) {
    errno = EACCES;
    return false;
  }
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool IdentifyFile(const char* path, FileIdentity* identity) {
  // No access asked and every sharing allowed, so that even a file another
  // program holds open can be looked at; the flag lets directories open too.
  HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ENOENT;
    return false;
  }
  bool identified = IdentifyHandle(handle, identity);
  CloseHandle(handle);
  return identified;
}

bool IdentifyStream(FILE* stream, FileIdentity* identity) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  return IdentifyHandle(handle, identity);
}

bool LookAtName(const char* path, PathKind* kind, FileIdentity* identity) {
  *kind = kPathMissing;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return true;
    errno = EACCES;
    return false;
  }
  // The reparse point itself is opened, not what it leads to.
  HANDLE handle =
      CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EACCES;
    return false;
  }
  const DWORD type = GetFileType(handle);
  const bool identified = IdentifyHandle(handle, identity);
  CloseHandle(handle);
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    *kind = kPathLink;
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    *kind = kPathDirectory;
  } else if (type == FILE_TYPE_DISK) {
    *kind = kPathRegularFile;
  } else {
    *kind = kPathOther;
  }
  // A device has no file index to give.
  if (!identified && *kind == kPathOther) {
    identity->volume = 0;
    identity->index = 0;
  }
  return identified || *kind == kPathOther;
}
