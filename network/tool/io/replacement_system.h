// What the replacement of a file needs each system to do, in
// replacement-posix.cc and replacement-win32.cc, and what those files take
// from the shared replacement.cc.  Not for other callers.
#ifndef NETWORK_TOOL_IO_REPLACEMENT_SYSTEM_H_
#define NETWORK_TOOL_IO_REPLACEMENT_SYSTEM_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "io/replacement.h"

// The number of the running process, which the temporaries' names are seeded
// with.
uint64_t ProcessNumber();

// Creates path, which must not exist, for writing.  Returns its descriptor,
// or -1 with errno set.
int CreateExclusive(const char* path);

// Writes what the system holds of the open stream to the disk.  Returns
// false, with errno set, when that fails.
bool FlushToDisk(FILE* stream);

// Takes hold of the temporary just created and open as fd, so that no sweep
// removes it while it is open.  Returns false, the descriptor then closed,
// when a sweep removed it before it was held: another name is then tried.
bool HoldTemporary(int fd);

// Removes the file at path when it is a regular file that no live run holds.
void RemoveUnheldTemporary(const char* path);

// What a sweep of leftovers removes: the temporaries of the final paths
// (sorted), none that keeps says must stay.
struct LeftoverSweep {
  const char* const* final_paths;
  size_t count;
  KeepsFile keeps;
  const void* context;
};

// Lists the directory prefix (its first prefix_length bytes) once and passes
// each entry's name to RemoveIfLeftover.
void RemoveLeftoversIn(const char* prefix, size_t prefix_length, const LeftoverSweep& sweep);

// Removes the entry name of the directory prefix when it is a temporary that
// one of the sweep's final paths left and the sweep may remove.
void RemoveIfLeftover(const char* prefix, size_t prefix_length, const char* name,
                      const LeftoverSweep& sweep);

// Creates a new temporary beside final_path, held (HoldTemporary), and puts
// its name into temp_path.  Returns its descriptor, or -1 with errno set.
int CreateTemporary(const char* final_path, char* temp_path);

#endif  // NETWORK_TOOL_IO_REPLACEMENT_SYSTEM_H_
