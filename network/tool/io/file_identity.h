// Which file a name stands for.  Two names are one file when the system says
// so, whatever their spelling and the links between them: device and inode on
// POSIX; volume serial number and file index on Windows, where st_ino is 0.
#ifndef NETWORK_TOOL_IO_FILE_IDENTITY_H_
#define NETWORK_TOOL_IO_FILE_IDENTITY_H_

#include <stdint.h>
#include <stdio.h>

struct FileIdentity {
  uint64_t volume;
  uint64_t index;
};

// Sets *identity to that of the file at path, links followed.  Returns false,
// with errno set, when there is no such file or it cannot be looked at.
bool IdentifyFile(const char* path, FileIdentity* identity);

// Sets *identity to that of the file open in stream.  Returns false, with
// errno set, when it cannot be taken.
bool IdentifyStream(FILE* stream, FileIdentity* identity);

bool SameFile(const FileIdentity& a, const FileIdentity& b);

#endif  // NETWORK_TOOL_IO_FILE_IDENTITY_H_
