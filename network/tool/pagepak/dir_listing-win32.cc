// A directory's entries on Windows, as FindFirstFileA lists them with their
// sizes.
#include <string.h>
#include <windows.h>

#include "io/path.h"
#include "pagepak/dir_listing_system.h"

// An entry that cannot be appended ends the walk, and the search handle is still closed on the way
// out.
bool ReadEntries(const char* dir, DirListing* listing) {
  char pattern[kPathBufferSize];
  if (!JoinPath(pattern, dir, strlen(dir), "*.*"))
    return false;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE)
    return false;
  bool complete = true;
  do {
    const bool is_directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Joins the two 32-bit halves, widened before the shift: high 1 and low 5 give 4294967301.
    const uint64_t size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    if (!AppendEntry(listing, found.cFileName, is_directory, size)) {
      complete = false;
      break;
    }
  } while (FindNextFileA(search, &found));
  // FindNextFileA returns zero both at the end and on an error, so the last error tells them
  // apart, read before FindClose can change it.
  if (complete && GetLastError() != ERROR_NO_MORE_FILES)
    complete = false;
  FindClose(search);
  return complete;
}
