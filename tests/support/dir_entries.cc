/*
 * Creates one directory entry with the system call for its kind, and reads back through stat data
 * what a path holds.
 */
#include "dir_entries.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scratch_files.h"

bool MakeEntry(const std::string& dir, const DirEntry& entry) {
  const std::string path = dir + "/" + entry.name;
  bool made = false;
  switch (entry.kind) {
    case kRegularFile:
      // The chmod after the write gives the exact mode, which the umask cannot narrow.
      made = WriteWholeFile(path, entry.content) && chmod(path.c_str(), entry.mode) == 0;
      break;
    case kDirectory:
      made = mkdir(path.c_str(), 0755) == 0;
      break;
    case kNamedPipe:
      made = mkfifo(path.c_str(), 0666) == 0;
      break;
    case kSymbolicLink:
      // The target is stored as written and resolved from the link's own directory, while the hard
      // link below needs dir put before it.
      made = symlink(entry.content.c_str(), path.c_str()) == 0;
      break;
    case kHardLink:
      made = link((dir + "/" + entry.content).c_str(), path.c_str()) == 0;
      break;
    case kSparseFile:
      // Extending by truncate writes no data, so the added length can stay a hole.
      made = WriteWholeFile(path, entry.content) &&
             truncate(path.c_str(), static_cast<off_t>(entry.sparse_size)) == 0;
      break;
  }
  if (!made)
    perror(path.c_str());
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
  // st_blocks counts units of 512 bytes: 8 blocks are 4096 bytes.
  return stat(path.c_str(), &info) == 0 && static_cast<uint64_t>(info.st_blocks) * 512 <= max_bytes;
}
