// Buffered file streams as the programs use them: inputs opened for update,
// outputs that never wait on a pipe, and every write and close checked.
#ifndef NETWORK_TOOL_IO_STREAM_IO_H_
#define NETWORK_TOOL_IO_STREAM_IO_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// Opens an existing regular file in binary update mode when for_update is
// set, otherwise for reading only, and sets *length to its length.  Returns
// NULL, with errno set, when the file is missing, cannot be opened so, or is
// not a regular file.
FILE* OpenRegularFile(const char* path, bool for_update, uint64_t* length);

// Opens an existing regular file in binary update mode, although the programs
// only read it: a file the user may not write fails like a missing one.
// Returns NULL, with errno set, when the file is missing, not writable, or not a
// regular file (a directory, a pipe or a device is never opened, so never
// blocks a read).
FILE* OpenExistingForUpdate(const char* path);

// Opens an existing regular file for reading only, to be read in large
// blocks: unbuffered, so that no stream buffer stands between the file and
// the blocks, and with *length set to its length.  Returns NULL, with errno
// set, as OpenForReading does: a read-only file opens.
FILE* OpenBlockInput(const char* path, uint64_t* length);

// Opens an existing regular file for reading only, for a program that checks
// files without changing them.  Returns NULL, with errno set, as
// OpenExistingForUpdate does, but a read-only file opens.
FILE* OpenForReading(const char* path);

// Opens an existing regular file for reading only, as OpenForReading does,
// but never through a symbolic link that path itself names (on Windows, any
// reparse point): such a name fails with ELOOP.  Sets *length to its length.
FILE* OpenForReadingNoLink(const char* path, uint64_t* length);

// Opens path for output with the fopen mode "wb", "w+b" or "ab", creating it
// when missing.  Returns NULL, with errno set, when it cannot; a named pipe
// that no one reads fails at once instead of blocking the run.
FILE* OpenOutput(const char* path, const char* mode);

// Opens an empty file for binary reading and writing ("w+b") that no other
// program can reach by a name, and that goes when it is closed: for bytes a
// run must read back as written.  Returns NULL, with errno set, when none can
// be made.
FILE* OpenNamelessStream();

// Writes size bytes.  Returns false when the stream took fewer.
bool WriteAll(FILE* stream, const void* data, size_t size);

// Flushes and closes stream.  Returns false when either failed; the stream is
// closed in both cases.
bool CloseChecked(FILE* stream);

// Sets *length to the length of the open file.  Returns false when it cannot be
// taken.
bool StreamLength(FILE* stream, uint64_t* length);

// Moves the stream to offset from the start of its file, which may lie past
// 2 GiB: plain fseek takes a long, which has 32 bits on Windows, and an offset
// of a file is below 2^63, so it fits the system's signed type.  Returns false
// when the move fails.
bool SeekStream(FILE* stream, uint64_t offset);

// Cuts the file at path back to length bytes, undoing an append that failed
// part way.  Returns false when that fails.
bool TruncateFile(const char* path, uint64_t length);

// Sets the modification time of the file open in stream to now.  Returns
// false, with errno set, when it cannot.
bool TouchStream(FILE* stream);

// Returns true when path is a regular file the user may write: one of ours
// to remove, where a device or someone's read-only file must stay.
bool IsWritableRegularFile(const char* path);

// Text form of the last failure of a stream call, for messages.
const char* LastErrorText();

#endif  // NETWORK_TOOL_IO_STREAM_IO_H_
