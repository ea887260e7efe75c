// Which file a name stands for on POSIX systems: its device and inode.
#include "io/file_identity.h"

#include <errno.h>
#include <sys/stat.h>

// Both fields are widened to 64 bits here for every caller, so identities taken by path, by stream
// and by name compare equal for one file.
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
  // The descriptor is asked, not a name, so the answer holds even when the file was renamed or
  // removed after it was opened.
  if (fstat(fileno(stream), &info) != 0)
    return false;
  IdentityOfStat(info, identity);
  return true;
}

bool LookAtName(const char* path, PathKind* kind, FileIdentity* identity) {
  struct stat info;
  // lstat stops at a final link; with stat the S_ISLNK case below could never be met.
  if (lstat(path, &info) != 0) {
    *kind = kPathMissing;
    // Only ENOENT counts as a missing name and succeeds, with *identity left as it was; ENOTDIR or
    // EACCES fails, though *kind says missing then too.
    return errno == ENOENT;
  }
  IdentityOfStat(info, identity);
  if (S_ISREG(info.st_mode)) {
    *kind = kPathRegularFile;
  } else if (S_ISDIR(info.st_mode)) {
    *kind = kPathDirectory;
  } else if (S_ISLNK(info.st_mode)) {
    *kind = kPathLink;
  } else {
    *kind = kPathOther;
  }
  return true;
}
