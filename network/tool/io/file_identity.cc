#include "io/file_identity.h"

#include <errno.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#ifdef _WIN32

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
  HANDLE handle =
      CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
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

#else

static void IdentityOfStat(const struct stat& info, FileIdentity* identity) {
  identity->volume = static_cast<uint64_t>(info.st_dev);
  identity->index = static_cast<uint64_t>(info.st_ino);
}

bool IdentifyFile(const char* path, FileIdentity* identity) {
  struct stat info;
  if (stat(path, &info) != 0)
    return false;
  IdentityOfStat(info, identity);
  return true;
}

bool IdentifyStream(FILE* stream, FileIdentity* identity) {
  struct stat info;
  if (fstat(fileno(stream), &info) != 0)
    return false;
  IdentityOfStat(info, identity);
  return true;
}

#endif

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index;
}
