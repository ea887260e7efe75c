// The replacement of a file on POSIX systems: links followed by hand, the
// mode of a replaced file kept, and the move a rename.
#include "io/replacement.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/replacement_system.h"
#include "io/stream_io.h"

// The chain of links a system follows before it calls it a loop.
static const int kMaxLinkHops = 40;

uint64_t ProcessNumber() {
  return static_cast<uint64_t>(getpid());
}

int CreateExclusive(const char* path) {
  // 0666 as fopen asks, so the user's umask alone decides the mode.
  return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

bool FlushToDisk(FILE* stream) {
  return fsync(fileno(stream)) == 0;
}

bool HoldTemporary(int fd) {
  // Nothing else has the new file yet, unless a sweep took it in the moment
  // between its creation and the lock: then it has no name left.  The lock
  // goes with the descriptor, when the stream over it is closed.  A file
  // system that takes no locks at all (NFS without its lock daemon, one that
  // knows no flock) refuses the sweep's lock as well, so the sweep never
  // removes the file there: it is held by its new name alone.
  const bool held = flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR);
  struct stat info;
  if (!held || fstat(fd, &info) != 0 || info.st_nlink == 0) {
    close(fd);
    return false;
  }
  return true;
}

void RemoveUnheldTemporary(const char* path) {
  // A temporary that a live run holds cannot be locked; one that can is a
  // killed run's, removed while locked, and only when the name still stands
  // for the file locked.
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return;
  struct stat held;
  struct stat named;
  if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      lstat(path, &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
    unlink(path);
  close(fd);
}

void RemoveLeftoversIn(const char* prefix, size_t prefix_length, const LeftoverSweep& sweep) {
  char directory[kPathBufferSize];
  if (!JoinPath(directory, prefix, prefix_length, prefix_length == 0 ? "." : ""))
    return;
  DIR* listing = opendir(directory);
  if (listing == NULL)
    return;
  while (struct dirent* entry = readdir(listing))
    RemoveIfLeftover(prefix, prefix_length, entry->d_name, sweep);
  closedir(listing);
}

// Follows the links of path into resolved, as FollowLinks does, and fills
// *info with what the name ends at, *exists telling whether it does.
static bool FollowLinksToFile(const char* path, char* resolved, struct stat* info, bool* exists) {
  if (!JoinPath(resolved, "", 0, path))
    return false;
  for (int hops = 0;; ++hops) {
    *exists = lstat(resolved, info) == 0;
    if (!*exists || !S_ISLNK(info->st_mode))
      return true;
    if (hops == kMaxLinkHops) {
      errno = ELOOP;
      return false;
    }
    char target[kPathBufferSize];
    const ssize_t length = readlink(resolved, target, sizeof target);
    if (length < 0)
      return false;
    if (static_cast<size_t>(length) >= sizeof target) {
      errno = ENAMETOOLONG;
      return false;
    }
    target[length] = '\0';
    // A relative target is taken from the link's own directory.
    const size_t prefix_length = target[0] == '/' ? 0 : DirectoryPrefixLength(resolved);
    if (!JoinPath(resolved, resolved, prefix_length, target))
      return false;
  }
}

// Creates the temporary of replacement's final file, with the mode of the file
// it replaces when replaced is given.  Returns its stream, or NULL with errno
// set and nothing pending.
static FILE* OpenTemporary(Replacement* replacement, const struct stat* replaced) {
  int fd = CreateTemporary(replacement->final_path, replacement->temp_path);
  if (fd < 0) {
    replacement->temp_path[0] = '\0';
    return NULL;
  }
  // As fopen would have kept it when truncating the old file; a failure here
  // leaves the mode a new file gets, which is no reason to stop.
  if (replaced != NULL)
    (void)fchmod(fd, replaced->st_mode & 07777);
  FILE* stream = fdopen(fd, "wb");
  if (stream == NULL) {
    close(fd);
    DiscardReplacement(replacement);
  }
  return stream;
}

// MayReplace for a final file already looked at.
static bool MayReplaceFile(const char* final_path, const struct stat& info, bool exists) {
  if (!exists)
    return true;
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return access(final_path, W_OK) == 0;
}

bool FollowLinks(const char* path, char* resolved) {
  struct stat info;
  bool exists = false;
  return FollowLinksToFile(path, resolved, &info, &exists);
}

bool FollowLinksAndIdentify(const char* path, char* resolved, bool* identified, bool* missing,
                            FileIdentity* identity) {
  struct stat info;
  if (!FollowLinksToFile(path, resolved, &info, identified))
    return false;
  *missing = !*identified && errno == ENOENT;
  if (*identified) {
    identity->volume = static_cast<uint64_t>(info.st_dev);
    identity->index = static_cast<uint64_t>(info.st_ino);
  }
  return true;
}

bool MayReplace(const char* final_path) {
  struct stat info;
  const bool exists = stat(final_path, &info) == 0;
  if (!exists && errno != ENOENT)
    return false;
  return MayReplaceFile(final_path, info, exists);
}

FILE* OpenReplacement(const char* output_path, Replacement* replacement) {
  replacement->temp_path[0] = '\0';
  struct stat info;
  bool exists = false;
  if (!FollowLinksToFile(output_path, replacement->final_path, &info, &exists) ||
      !MayReplaceFile(replacement->final_path, info, exists))
    return NULL;
  if (exists && !S_ISREG(info.st_mode))
    return OpenOutput(replacement->final_path, "wb");
  return OpenTemporary(replacement, exists ? &info : NULL);
}

FILE* OpenNewReplacement(const char* final_path, Replacement* replacement) {
  replacement->temp_path[0] = '\0';
  if (!JoinPath(replacement->final_path, "", 0, final_path))
    return NULL;
  return OpenTemporary(replacement, NULL);
}

FILE* OpenReplacementOfName(const char* output_path, Replacement* replacement) {
  replacement->temp_path[0] = '\0';
  if (!JoinPath(replacement->final_path, "", 0, output_path))
    return NULL;
  struct stat info;
  const bool exists = lstat(output_path, &info) == 0;
  if (!exists && errno != ENOENT)
    return NULL;
  // A link is replaced as a name, like a file that is not there: what it
  // points to is neither looked at nor written.
  if (exists && S_ISLNK(info.st_mode))
    return OpenTemporary(replacement, NULL);
  if (!MayReplaceFile(replacement->final_path, info, exists))
    return NULL;
  if (exists && !S_ISREG(info.st_mode))
    return OpenOutput(replacement->final_path, "wb");
  return OpenTemporary(replacement, exists ? &info : NULL);
}

bool CommitReplacement(Replacement* replacement, CommitMode mode) {
  if (replacement->temp_path[0] == '\0')
    return true;
  // Whatever stops the removal stops the rename too, and is reported there.
  if (mode == kCommitRemovingFirst)
    (void)unlink(replacement->final_path);
  if (rename(replacement->temp_path, replacement->final_path) == 0) {
    replacement->temp_path[0] = '\0';
    return true;
  }
  DiscardReplacement(replacement);
  return false;
}

bool MoveName(const char* from, const char* to) {
  return rename(from, to) == 0;
}
