// Directory entries of every kind the tests lay out where a program looks for
// a file or wants to write one: plain files with a mode, directories, named
// pipes, symbolic and hard links, and sparse files.  POSIX only, free of
// GoogleTest.
#ifndef TESTS_SUPPORT_DIR_ENTRIES_H_
#define TESTS_SUPPORT_DIR_ENTRIES_H_

#include <stdint.h>
#include <sys/types.h>

#include <string>

enum FileKind {
  kRegularFile,
  kDirectory,
  kNamedPipe,
  kSymbolicLink,  // pointing to content
  kHardLink,      // another name of the file content names
  kSparseFile,    // sparse_size bytes long, no byte written but content at its start
};

struct DirEntry {
  std::string name;
  std::string content;  // a regular or sparse file's first bytes, or a link's target (in dir)
  FileKind kind = kRegularFile;
  // Of a regular file; of a directory named a second time, after what it holds
  // (the first time makes it, searchable).
  mode_t mode = 0644;
  uint64_t sparse_size = 0;
};

// Creates entry as dir/entry.name, at any depth: a path longer than the
// system takes too.  Returns true, or false after printing why it could not.
bool MakeEntry(const std::string& dir, const DirEntry& entry);

// True when the entry at path is of kind (a link is not followed).
bool IsOfKind(const std::string& path, FileKind kind);

// True when path is a file that takes up no more disk space than max_bytes,
// whatever its length: how a sparse file shows that it still has holes.
bool OccupiesAtMost(const std::string& path, uint64_t max_bytes);

#endif  // TESTS_SUPPORT_DIR_ENTRIES_H_
