/*
 * Creates file system entries relative to an open parent directory, and checks what kind of entry
 * a path is and how much disk it takes. MakeEntry has OpenParentOf walk to the parent, makes the
 * last component there with the call its kind needs, and closes the descriptor on success and
 * failure alike. The two checks take the path whole, so the system's length limit still holds for
 * them.
 */
#include "dir_entries.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens the directory that holds the last component of path, one component
// at a time, so that a path longer than the system takes is reached too, and
// sets *name to that component.  Returns the descriptor, or -1.
static int OpenParentOf(const std::string& path, std::string* name) {
  const size_t slash = path.rfind('/');
  *name = path.substr(slash + 1);
  int fd = open(slash == 0 || path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY);
  // For "a//b/f" this opens "a", skips the empty part, opens "b" and leaves "f" as the name. A
  // failed open makes fd -1, which ends the walk.
  for (size_t at = 0; fd >= 0 && at < slash;) {
    size_t end = path.find('/', at);
    if (end == std::string::npos || end > slash)
      end = slash;
    const std::string part = path.substr(at, end - at);
    if (!part.empty()) {
      const int child = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = child;
    }
    at = end + 1;
  }
  return fd;
}

// Writes content as the whole file name in the directory open at dir_fd.
static bool WriteFileAt(int dir_fd, const std::string& name, const std::string& content) {
  const int fd = openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0)
    return false;
  const bool written =
      write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  // close stands first so that it also runs after a short write, which counts as failure.
  return close(fd) == 0 && written;
}

bool MakeEntry(const std::string& dir, const DirEntry& entry) {
  const std::string path = dir + "/" + entry.name;
  std::string name;
  const int dir_fd = OpenParentOf(path, &name);
  bool made = false;
  switch (entry.kind) {
    case kRegularFile:
      // The umask can strip bits at creation, and an existing file keeps its old mode, so the mode
      // is set afterwards.
      made = dir_fd >= 0 && WriteFileAt(dir_fd, name, entry.content) &&
             fchmodat(dir_fd, name.c_str(), entry.mode, 0) == 0;
      break;
    case kDirectory: {
      struct stat info;
      // entry.mode is applied only when the directory already exists: list "d", "d/f", then "d"
      // again with mode 0555.
      made = dir_fd >= 0 &&
             (mkdirat(dir_fd, name.c_str(), 0755) == 0 ||
              (errno == EEXIST && fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(info.st_mode) && fchmodat(dir_fd, name.c_str(), entry.mode, 0) == 0));
      break;
    }
    case kNamedPipe:
      made = dir_fd >= 0 && mkfifoat(dir_fd, name.c_str(), 0666) == 0;
      break;
    case kSymbolicLink:
      made = dir_fd >= 0 && symlinkat(entry.content.c_str(), dir_fd, name.c_str()) == 0;
      break;
    case kHardLink:
      // Unlike a symbolic link's target, content is resolved from dir and must already exist.
      made = dir_fd >= 0 &&
             linkat(AT_FDCWD, (dir + "/" + entry.content).c_str(), dir_fd, name.c_str(), 0) == 0;
      break;
    case kSparseFile: {
      made = dir_fd >= 0 && WriteFileAt(dir_fd, name, entry.content);
      const int fd = made ? openat(dir_fd, name.c_str(), O_WRONLY) : -1;
      // Lengthening leaves a hole after the content; a sparse_size below the content's length
      // would cut it.
      made = fd >= 0 && ftruncate(fd, static_cast<off_t>(entry.sparse_size)) == 0;
      if (fd >= 0)
        close(fd);
      break;
    }
  }
  if (!made)
    perror(path.c_str());
  if (dir_fd >= 0)
    close(dir_fd);
  return made;
}

bool IsOfKind(const std::string& path, FileKind kind) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0)
    return false;
  switch (kind) {
    case kRegularFile:
    case kHardLink:
    case kSparseFile:
      return S_ISREG(info.st_mode);
    case kDirectory:
      return S_ISDIR(info.st_mode);
    case kNamedPipe:
      return S_ISFIFO(info.st_mode);
    case kSymbolicLink:
      return S_ISLNK(info.st_mode);
  }
  return false;
}

bool OccupiesAtMost(const std::string& path, uint64_t max_bytes) {
  struct stat info;
  // st_blocks counts 512-byte units: 8 blocks are 4096 bytes.
  return stat(path.c_str(), &info) == 0 && static_cast<uint64_t>(info.st_blocks) * 512 <= max_bytes;
}
