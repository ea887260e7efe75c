// A directory's entries on Windows, as FindFirstFileW lists them with their
// sizes, each name in the ANSI code page, by which the narrow calls open it.
// FindFirstFileA would give a name the code page cannot hold with the letter
// like the one it lacks in its place ("a" for an a with a macron): the name
// of another file, or of none.
#include <string.h>
#include <windows.h>

#include "io/path.h"
#include "pagepak/dir_listing_system.h"

// Puts wide into name, of kListedNameSize bytes, in the ANSI code page, and
// whether the code page lacks a character of it, each then a '?'.  Returns
// false when it does not fit.  A code page of UTF-8 holds every name, and
// takes neither the flag nor the question.
static bool NameInCodePage(const wchar_t* wide, char* name, bool* outside_code_page) {
  const bool utf8 = GetACP() == CP_UTF8;
  BOOL lacked = FALSE;
  const int written =
      WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, -1, name,
                          static_cast<int>(kListedNameSize), NULL, utf8 ? NULL : &lacked);
  *outside_code_page = lacked != FALSE;
  return written > 0;
}

bool ReadEntries(const char* dir, DirListing* listing) {
  char pattern[kPathBufferSize];
  if (!JoinPath(pattern, dir, strlen(dir), "*.*"))
    return false;
  wchar_t wide_pattern[kPathBufferSize];
  if (MultiByteToWideChar(CP_ACP, 0, pattern, -1, wide_pattern,
                          static_cast<int>(kPathBufferSize)) == 0)
    return false;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide_pattern, &found);
  if (search == INVALID_HANDLE_VALUE)
    return false;
  bool complete = true;
  do {
    char name[kListedNameSize];
    bool outside_code_page = false;
    const bool is_directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const uint64_t size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    if (!NameInCodePage(found.cFileName, name, &outside_code_page) ||
        !AppendEntry(listing, name, outside_code_page, is_directory, size)) {
      complete = false;
      break;
    }
  } while (FindNextFileW(search, &found));
  if (complete && GetLastError() != ERROR_NO_MORE_FILES)
    complete = false;
  FindClose(search);
  return complete;
}
