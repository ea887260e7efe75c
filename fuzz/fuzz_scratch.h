// Scratch directories for the fuzz targets: each process works in a directory
// of its own below the system's temporary directory, removed when it exits.
#ifndef FUZZ_FUZZ_SCRATCH_H_
#define FUZZ_FUZZ_SCRATCH_H_

#include <string>

// Creates a new directory below TMPDIR (or /tmp) whose name starts with
// prefix, and `depth` empty levels below it; removes them all at exit.
// Returns the deepest one's absolute path; aborts when it cannot be made.
std::string CreateScratchDir(const char* prefix, int depth);

#endif  // FUZZ_FUZZ_SCRATCH_H_
