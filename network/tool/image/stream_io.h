// Buffered file streams as both programs use them: inputs opened for update,
// every write and close checked, and output that replaces a file only once it
// is complete.
#ifndef NETWORK_TOOL_IMAGE_STREAM_IO_H_
#define NETWORK_TOOL_IMAGE_STREAM_IO_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// Longest path, and its NUL, that the programs build names in.
const size_t kPathBufferSize = 4096;

// Opens an existing regular file in binary update mode, although the programs
// only read it: a file the user may not write fails like a missing one.
// Returns NULL, with errno set, when the file is missing, not writable, or not a
// regular file (a directory, a pipe or a device is never opened, so never
// blocks a read).
FILE* OpenExistingForUpdate(const char* path);

// Opens an existing regular file for reading only, for a program that checks
// files without changing them.  Returns NULL, with errno set, as
// OpenExistingForUpdate does, but a read-only file opens.
FILE* OpenForReading(const char* path);

// Opens path for output with the fopen mode "wb", "w+b" or "ab", creating it
// when missing.  Returns NULL, with errno set, when it cannot; a named pipe
// that no one reads fails at once instead of blocking the run.
FILE* OpenOutput(const char* path, const char* mode);

// Writes size bytes.  Returns false when the stream took fewer.
bool WriteAll(FILE* stream, const void* data, size_t size);

// Flushes and closes stream.  Returns false when either failed; the stream is
// closed in both cases.
bool CloseChecked(FILE* stream);

// Sets *length to the length of the open file.  Returns false when it cannot be
// taken.
bool StreamLength(FILE* stream, uint64_t* length);

// Cuts the file at path back to length bytes, undoing an append that failed
// part way.  Returns false when that fails.
bool TruncateFile(const char* path, uint64_t length);

// Returns true when the open stream is a regular file, not a device or a pipe.
bool IsRegularStream(FILE* stream);

// Text form of the last failure of a stream call, for messages.
const char* LastErrorText();

// Creates a new empty file beside final_path to write its replacement into,
// and puts its name into temp_path (kPathBufferSize bytes).  Returns NULL when
// it cannot be created.
FILE* CreateReplacement(const char* final_path, char* temp_path);

// Moves the complete replacement temp_path over final_path.  Returns false,
// leaving final_path as it was, when that fails.
bool CommitReplacement(const char* temp_path, const char* final_path);

#endif  // NETWORK_TOOL_IMAGE_STREAM_IO_H_
