// Names of files as the programs take them apart and put them together.  One
// rule for what separates the components of a path: '/' on POSIX; '/' and
// '\\' on Windows, where a drive's "C:" also ends the directory part of a name.
#ifndef NETWORK_TOOL_IO_PATH_H_
#define NETWORK_TOOL_IO_PATH_H_

#include <stddef.h>

#include <string>

// Longest path, and its NUL, that the programs build names in.
const size_t kPathBufferSize = 4096;

// Returns true when c separates two components of a path.
bool IsPathSeparator(char c);

// Returns the length of the directory part of path, its last separator (on
// Windows also a drive's ':') included: 0 for a name in the working directory.
size_t DirectoryPrefixLength(const char* path);

// Puts the first dir_length bytes of dir, a '/' unless they are none or end
// the directory part of a name already, and name into out (kPathBufferSize
// bytes, which may be dir itself).  Returns false, errno ENAMETOOLONG, when
// that does not fit.
bool JoinPath(char* out, const char* dir, size_t dir_length, const char* name);

// The path of name inside dir: name itself for ".", and a '/' between them
// unless dir ends its directory part already (JoinPath above).
std::string JoinPath(const std::string& dir, const std::string& name);

// Splits path behind its directory part (DirectoryPrefixLength) into its
// directory ("." when it names none, "/" for a name in the root, the last
// separator dropped otherwise) and its last component.
void SplitPath(const char* path, std::string* dir, std::string* last);

// Returns true when a and b are one name within a directory: on Windows
// without regard to letter case, as its file systems compare names.
bool SameEntryName(const char* a, const char* b);

#endif  // NETWORK_TOOL_IO_PATH_H_
