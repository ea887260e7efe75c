// The files a batch run of tool writes besides its C files, and whether a
// name stands for one of them or for the same file as another name, the way
// tool compares them: as files where both exist, otherwise by place (the same
// directory and the same last component).
#ifndef NETWORK_TOOL_PAGEIMG_TOOL_FILES_H_
#define NETWORK_TOOL_PAGEIMG_TOOL_FILES_H_

#include <stddef.h>

// tmp_head, tmp_con, hp_merge and hp_file.h, all in the working directory.
extern const char* const kToolOwnFiles[];
extern const size_t kToolOwnFileCount;

// Returns the name of tool's own file that path stands for, or NULL.
const char* ToolOwnFileOf(const char* path);

// Returns true when paths a and b stand for one file.
bool SamePlace(const char* a, const char* b);

#endif  // NETWORK_TOOL_PAGEIMG_TOOL_FILES_H_
