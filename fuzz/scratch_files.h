// Scratch files for the fuzz targets: each process works in a directory of
// its own below the system's temporary directory, removed when it exits.
#ifndef FUZZ_SCRATCH_FILES_H_
#define FUZZ_SCRATCH_FILES_H_

#include <stddef.h>

#include <string>
#include <vector>

// Creates a new directory below TMPDIR (or /tmp) whose name starts with
// prefix, and `depth` empty levels below it; removes them all at exit.
// Returns the deepest one's absolute path; aborts when it cannot be made.
std::string CreateScratchDir(const char* prefix, int depth);

// Writes size bytes as the whole content of path.  Aborts when that fails.
void WriteFileOrDie(const std::string& path, const void* data, size_t size);

// Reads the whole file at path into content.  Returns false when it cannot be
// opened or read.
bool ReadWholeFile(const std::string& path, std::string* content);

// Returns the names of the entries of the directory at path, without "." and
// "..".  Aborts when it cannot be read.
std::vector<std::string> ListDir(const std::string& path);

// Removes every entry of the directory at path and then the directory.
// Aborts when one cannot be removed.
void RemoveFlatDir(const std::string& path);

#endif  // FUZZ_SCRATCH_FILES_H_
