// The working directory's listing, read in full and sorted, so that one
// directory always gives one image whatever order the file system keeps.
#ifndef NETWORK_TOOL_PAGEPAK_DIR_LISTING_H_
#define NETWORK_TOOL_PAGEPAK_DIR_LISTING_H_

#include <stddef.h>
#include <stdint.h>

// Longest entry name either system hands out, and its NUL: Windows' MAX_PATH
// (260, NUL included) covers POSIX's NAME_MAX (255, NUL excluded).
const size_t kListedNameSize = 260;

struct ListedEntry {
  char name[kListedNameSize];
  // The ANSI code page lacks a character of the name (never on POSIX), each
  // such a '?' in name: the name opens no file, or another one.
  bool name_outside_code_page;
  bool is_directory;
  uint64_t size;  // whole size, so that files past 4 GiB show as they are
};

struct DirListing {
  ListedEntry* entries;
  size_t count;
  size_t capacity;
};

// Fills listing with every entry of the directory dir, "." and ".." included,
// in ascending byte-wise order of their names.  Returns false, printing
// nothing, when the directory cannot be read in full or yields no entry; the
// listing is then empty.
bool PAGEPAK_ReadDirListing(const char* dir, DirListing* listing);

// Lists the working directory as PAGEPAK_ReadDirListing does.  Returns 0, or
// -1 after printing "FileHaneld err.\n".
int PAGEPAK_ReadListing(DirListing* listing);

// Releases what PAGEPAK_ReadListing filled in; the listing is then empty.
void PAGEPAK_FreeListing(DirListing* listing);

#endif  // NETWORK_TOOL_PAGEPAK_DIR_LISTING_H_
