// The one wording of the tool's own messages for a file step that failed,
// "<ERROR> NAME can NOT be STEP (REASON)!!!", always naming the file the user
// knows (hp_merge, never its temporary) and the reason the system gave.
#ifndef NETWORK_TOOL_HTTP_FILE_ERROR_H_
#define NETWORK_TOOL_HTTP_FILE_ERROR_H_

#include <stdio.h>

enum FileStep {
  kFileCreated,
  kFileOpened,
  kFileRead,
  kFileWritten,
  kFileReplaced,
  kFileRestored,  // cut back after a failed append
  kFileRewound,
  kFileLocked,
};

// Prints the message to standard output, the reason the text of errno.
void PrintFileError(FileStep step, const char* name);

// Prints the message to standard output with a reason of the caller's.
void PrintFileErrorBecause(FileStep step, const char* name, const char* reason);

// Prints that name could not be read, after a read of the stream source fell
// short: the reason the system gave, or that it ended early, where it shrank
// while it was read and an entry of its length would lie.
void ReportShortRead(FILE* source, const char* name);

// Returns written, after printing that name could not be written when it is
// false: the check of every write and close of an output.
bool ReportWrite(bool written, const char* name);

// Prints the message to standard error, for standard output itself.
void PrintConsoleError(int error_number);

#endif  // NETWORK_TOOL_HTTP_FILE_ERROR_H_
