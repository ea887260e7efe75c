/*
 * Gives a fuzz target a private directory tree to work in, plus small helpers to fill, read, list
 * and empty directories. CreateScratchDir records each level it makes in scratch_levels, and an
 * exit handler walks that list backwards to delete them. Failures end the process through
 * FUZZ_CHECK, except in ReadWholeFile, which returns false, and in the exit handler, which ignores
 * them.
 */
#include "scratch_files.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz_check.h"

namespace {

// The levels made by CreateScratchDir, deepest last, for the removal at exit.
std::vector<std::string> scratch_levels;

// Removes the levels and the files a target left in them, deepest first.  An
// entry that will not go only keeps its level; the exit goes on.
void RemoveScratchLevels() {
  // A parent can only be removed once its child is gone, hence the backward walk.
  for (size_t i = scratch_levels.size(); i > 0; --i) {
    const std::string& level = scratch_levels[i - 1];
    if (DIR* dir = opendir(level.c_str())) {
      while (struct dirent* entry = readdir(dir))
        unlink((level + "/" + entry->d_name).c_str());
      closedir(dir);
    }
    rmdir(level.c_str());
  }
}

}  // namespace

std::string CreateScratchDir(const char* prefix, int depth) {
  const char* tmpdir = getenv("TMPDIR");
  std::string pattern =
      std::string(tmpdir != NULL && tmpdir[0] != '\0' ? tmpdir : "/tmp") + "/" + prefix + ".XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer.
  FUZZ_CHECK(mkdtemp(&pattern[0]) != NULL);
  char* absolute = realpath(pattern.c_str(), NULL);
  FUZZ_CHECK(absolute != NULL);
  std::string path = absolute;
  free(absolute);
  // Only the first call finds the list empty, so the handler is registered once.
  if (scratch_levels.empty())
    atexit(RemoveScratchLevels);
  scratch_levels.push_back(path);
  // With depth 2 this makes root/d0 and root/d0/d1, and returns the latter.
  for (int level = 0; level < depth; ++level) {
    path += "/d" + std::to_string(level);
    FUZZ_CHECK(mkdir(path.c_str(), 0700) == 0);
    scratch_levels.push_back(path);
  }
  return path;
}

void WriteFileOrDie(const std::string& path, const void* data, size_t size) {
  FILE* stream = fopen(path.c_str(), "wb");
  FUZZ_CHECK(stream != NULL);
  FUZZ_CHECK(fwrite(data, 1, size, stream) == size);
  // Buffered bytes may reach the disk only here, so a late write error shows in fclose.
  FUZZ_CHECK(fclose(stream) == 0);
}

bool ReadWholeFile(const std::string& path, std::string* content) {
  FILE* stream = fopen(path.c_str(), "rb");
  if (stream == NULL)
    return false;
  content->clear();
  char block[4096];
  size_t got;
  while ((got = fread(block, 1, sizeof block, stream)) > 0)
    content->append(block, got);
  // fread returns 0 at the end and on an error alike; after an error, content keeps what was read
  // before it.
  bool read = !ferror(stream);
  fclose(stream);
  return read;
}

std::vector<std::string> ListDir(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  FUZZ_CHECK(dir != NULL);
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      names.push_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

void RemoveFlatDir(const std::string& path) {
  // A subdirectory makes unlink fail and so aborts.
  for (const std::string& name : ListDir(path))
    FUZZ_CHECK(unlink((path + "/" + name).c_str()) == 0);
  FUZZ_CHECK(rmdir(path.c_str()) == 0);
}
