#include "fuzz_scratch.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <vector>

#include "fuzz_check.h"
#include "scratch_files.h"

namespace {

// The directories made by CreateScratchDir, for the removal at exit.
std::vector<std::string> scratch_roots;

// Removes the levels and the files a target left in them.  What will not go
// stays; the exit goes on.
void RemoveScratchRoots() {
  for (const std::string& root : scratch_roots)
    RemoveTree(root);
}

}  // namespace

std::string CreateScratchDir(const char* prefix, int depth) {
  if (scratch_roots.empty())
    atexit(RemoveScratchRoots);
  scratch_roots.push_back(MakeScratchDir(prefix));
  std::string path = scratch_roots.back();
  for (int level = 0; level < depth; ++level) {
    path += "/d" + std::to_string(level);
    FUZZ_CHECK(mkdir(path.c_str(), 0700) == 0);
  }
  return path;
}
