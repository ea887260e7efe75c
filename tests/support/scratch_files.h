// Files and directories as the tests and fuzz targets handle them: scratch
// directories below TMPDIR, whole-file reads and writes, listings and removal.
// POSIX only, and free of GoogleTest, so that the fuzz targets link it too.
#ifndef TESTS_SUPPORT_SCRATCH_FILES_H_
#define TESTS_SUPPORT_SCRATCH_FILES_H_

#include <string>
#include <vector>

// Creates a new, empty directory below TMPDIR (or /tmp) whose name starts with
// prefix, which other users may pass through but not list.  Returns its
// absolute path, so that it stays valid when the process changes its working
// directory; aborts when it cannot be made.
std::string MakeScratchDir(const std::string& prefix);

// Removes path and, for a directory, everything in it, whatever the modes of
// what it holds.  Returns true, or false when something could not be removed.
bool RemoveTree(const std::string& path);

// Removes everything in the directory dir but dir itself.  Returns true, or
// false when something could not be removed.
bool EmptyTree(const std::string& dir);

// Reads the whole file at path into *content.  Returns true, or false when it
// cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string* content);

// Writes content as the whole of the file at path, creating or truncating it.
// Returns true, or false when that fails.
bool WriteWholeFile(const std::string& path, const std::string& content);

// Writes content over the bytes of the existing file at path from offset on,
// in place: the file keeps its identity and its other bytes.  Returns true,
// or false when that fails.
bool WriteInPlace(const std::string& path, long offset, const std::string& content);

// Puts the names of the entries of the directory at path, without "." and
// "..", into *names, sorted.  Returns true, or false when it cannot be read.
bool ListDir(const std::string& path, std::vector<std::string>* names);

// True when something, even a dangling link, has the name path.
bool PathExists(const std::string& path);

#endif  // TESTS_SUPPORT_SCRATCH_FILES_H_
