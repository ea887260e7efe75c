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

// What a name itself is, a final symbolic link not followed: on Windows a
// junction or any other reparse point counts as a link.
enum PathKind {
  kPathMissing,
  kPathRegularFile,
  kPathDirectory,
  kPathLink,
  kPathOther,  // a device, a pipe, a socket
};

// Sets *kind to what path itself is and, when it exists, *identity to that of
// the name itself (a link's own, not its target's).  Returns true, or false
// with errno set when the name cannot be looked at; a missing name is no
// failure.
bool LookAtName(const char* path, PathKind* kind, FileIdentity* identity);

#endif  // NETWORK_TOOL_IO_FILE_IDENTITY_H_
