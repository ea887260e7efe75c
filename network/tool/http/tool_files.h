// The tool's own files in the working directory: tmp_head, tmp_con, hp_merge
// and hp_file.h.  No C file may take their place and no record read them, and
// a program that checks a list for the tool asks the same question here.
#ifndef NETWORK_TOOL_HTTP_TOOL_FILES_H_
#define NETWORK_TOOL_HTTP_TOOL_FILES_H_

#include <stddef.h>

#include "io/file_identity.h"

// The image merger's temporaries, the entry table and the content area while
// they collect, and the batch run's image and header.  CMake's
// page_tools_add_pages reads these four at configure time (file(STRINGS)):
// each stays a line of its own, its value in plain double quotes.
inline constexpr char head_p[] = "tmp_head";
inline constexpr char content_p[] = "tmp_con";
inline constexpr char fname_merge[] = "hp_merge";
inline constexpr char fname_include[] = "hp_file.h";

// All four, in the order tmp_head, tmp_con, hp_merge, hp_file.h.
extern const char* const kToolFiles[];
extern const size_t kToolFileCount;  // 4

// The tool's own files as files, looked at once, so that a run's many checks
// need not look at them again.
struct ToolFileIdentities {
  FileIdentity identity[4];
  bool exists[4];
};

// Looks at the tool's own files as they are now.
void IdentifyToolFiles(ToolFileIdentities* own);

// Returns which of the tool's own files path names, or NULL: the same file as
// one that exists, or, for a name that does not exist, its links followed, the
// same name in the working directory.
const char* ToolFileOf(const char* path, const ToolFileIdentities& own);

// ToolFileOf for a path already looked at: identity is its file's, or NULL
// when it does not exist.
const char* ToolFileOfIdentified(const char* path, const FileIdentity* identity,
                                 const ToolFileIdentities& own);

#endif  // NETWORK_TOOL_HTTP_TOOL_FILES_H_
