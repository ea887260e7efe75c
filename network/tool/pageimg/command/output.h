// The files and directories pageimg writes.
#ifndef NETWORK_TOOL_PAGEIMG_COMMAND_OUTPUT_H_
#define NETWORK_TOOL_PAGEIMG_COMMAND_OUTPUT_H_

#include <string>

#include "io/replacement.h"

// Writes text as the whole of a replacement of the file at path, left pending
// in *replacement for the caller to commit or discard (committed at once when
// replacement is NULL).  Returns true, or false after printing
// "PATH: cannot be written: why" with nothing pending.
bool WriteReplacement(const std::string& path, const std::string& text, Replacement* replacement);

// Writes text as the whole of the file at path, under a temporary name moved
// over it only once complete.  Returns true, or false after printing
// "PATH: cannot be written: why" with the file left as it was.
bool ReplaceFileWith(const std::string& path, const std::string& text);

// Makes the directory dir, which must be missing.  Returns true, or false with
// errno set.
bool MakeDirectory(const std::string& dir);

// Removes the directory dir when it is empty.  Returns true when it was
// removed, or false with errno set.
bool RemoveEmptyDirectory(const std::string& dir);

// Makes the directory dir when it is missing.  Returns true, or false after
// printing "DIR: cannot be made: why".
bool MakeDirWhenMissing(const std::string& dir);

#endif  // NETWORK_TOOL_PAGEIMG_COMMAND_OUTPUT_H_
