#include "scratch_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

std::string MakeScratchDir(const std::string& prefix) {
  const char* base = getenv("TMPDIR");
  // mkdtemp replaces the six X characters in place, so pattern holds the real name afterwards. An
  // empty TMPDIR counts as unset.
  std::string pattern =
      std::string(base != NULL && base[0] != '\0' ? base : "/tmp") + "/" + prefix + ".XXXXXX";
  char* absolute = NULL;
  if (mkdtemp(&pattern[0]) == NULL || (absolute = realpath(pattern.c_str(), NULL)) == NULL) {
    perror(pattern.c_str());
    abort();
  }
  std::string path = absolute;
  // realpath allocated this buffer because its second argument was NULL, so it is freed here once
  // copied.
  free(absolute);
  // Passable, not readable, by others: a child run as another user may enter
  // a directory below it, as a Windows program under Wine must to start there.
  if (chmod(path.c_str(), 0711) != 0) {
    perror(path.c_str());
    abort();
  }
  return path;
}

// Removes everything in the directory open at dir_fd, which it closes, and
// what each directory holds, through descriptors, so that a tree deeper than
// the longest path goes too.  Returns false when something stays.
static bool EmptyDirectoryAt(int dir_fd) {
  DIR* listing = fdopendir(dir_fd);
  if (listing == NULL) {
    close(dir_fd);
    return false;
  }
  std::vector<std::string> names;
  for (struct dirent* entry = readdir(listing); entry != NULL; entry = readdir(listing)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      names.push_back(entry->d_name);
  }
  bool removed = true;
  for (const std::string& name : names) {
    struct stat info;
    if (fstatat(dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    if (S_ISDIR(info.st_mode)) {
      // A test may leave a directory that even its owner may not list or change.
      fchmodat(dirfd(listing), name.c_str(), 0700, 0);
      const int child = openat(dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      removed = child >= 0 && EmptyDirectoryAt(child) && removed;
    }
    removed =
        unlinkat(dirfd(listing), name.c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) == 0 &&
        removed;
  }
  closedir(listing);
  return removed;
}

bool EmptyTree(const std::string& dir) {
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  return dir_fd >= 0 && EmptyDirectoryAt(dir_fd);
}

// A path that lstat cannot find counts as removed. A link to a directory is unlinked, and what it
// points to stays untouched.
bool RemoveTree(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0)
    return true;
  if (!S_ISDIR(info.st_mode))
    return unlink(path.c_str()) == 0;
  // A test may leave a directory that even its owner may not list or change.
  chmod(path.c_str(), 0700);
  bool emptied = EmptyTree(path);
  return rmdir(path.c_str()) == 0 && emptied;
}

bool ReadWholeFile(const std::string& path, std::string* content) {
  FILE* stream = fopen(path.c_str(), "rb");
  if (stream == NULL)
    return false;
  // Cleared only once the file is open, so a failed open leaves the caller's string as it was,
  // while a read error leaves the part read so far.
  content->clear();
  char block[65536];
  size_t got;
  while ((got = fread(block, 1, sizeof block, stream)) > 0)
    content->append(block, got);
  bool read = !ferror(stream);
  fclose(stream);
  return read;
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
  FILE* stream = fopen(path.c_str(), "wb");
  if (stream == NULL)
    return false;
  bool written = fwrite(content.data(), 1, content.size(), stream) == content.size();
  // fclose comes first so that the stream is closed even after a short write; it also flushes, so
  // a full disk may show only here.
  return fclose(stream) == 0 && written;
}

bool WriteInPlace(const std::string& path, long offset, const std::string& content) {
  // The mode "r+b" neither creates nor truncates the file, unlike "wb".
  FILE* stream = fopen(path.c_str(), "r+b");
  if (stream == NULL)
    return false;
  bool written = fseek(stream, offset, SEEK_SET) == 0 &&
                 fwrite(content.data(), 1, content.size(), stream) == content.size();
  return fclose(stream) == 0 && written;
}

bool ListDir(const std::string& path, std::vector<std::string>* names) {
  DIR* dir = opendir(path.c_str());
  if (dir == NULL)
    return false;
  names->clear();
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..")
      names->push_back(name);
  }
  closedir(dir);
  // readdir promises no order; sorting makes listings the same on each run.
  std::sort(names->begin(), names->end());
  return true;
}

bool PathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}
