// A directory's entries on POSIX systems, each looked at with stat for its
// kind and size.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "io/path.h"
#include "pagepak/dir_listing_system.h"

bool ReadEntries(const char* dir_path, DirListing* listing) {
  DIR* dir = opendir(dir_path);
  if (dir == NULL)
    return false;
  bool complete = true;
  char path[kPathBufferSize];
  for (;;) {
    errno = 0;
    struct dirent* found = readdir(dir);
    if (found == NULL) {
      complete = errno == 0;
      break;
    }
    // An entry that vanished or cannot be looked at is kept as a file of no
    // size: opening it later fails and says so by name.
    struct stat info;
    bool is_directory = false;
    uint64_t size = 0;
    if (JoinPath(path, dir_path, strlen(dir_path), found->d_name) && stat(path, &info) == 0) {
      is_directory = S_ISDIR(info.st_mode);
      size = static_cast<uint64_t>(info.st_size);
    }
    if (!AppendEntry(listing, found->d_name, false, is_directory, size)) {
      complete = false;
      break;
    }
  }
  closedir(dir);
  return complete;
}
