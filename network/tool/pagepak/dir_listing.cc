#include "pagepak/dir_listing.h"

#include "io/path.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#endif

// Room for the first entries before the array has to grow; it doubles after.
static const size_t kInitialListingCapacity = 64;

// Appends one entry.  Returns false when the name does not fit its buffer or
// memory runs out.
static bool AppendEntry(DirListing* listing, const char* name, bool is_directory, uint64_t size) {
  const size_t name_length = strlen(name);
  if (name_length >= kListedNameSize)
    return false;
  if (listing->count == listing->capacity) {
    const size_t capacity =
        listing->capacity == 0 ? kInitialListingCapacity : listing->capacity * 2;
    if (capacity > SIZE_MAX / sizeof(ListedEntry))
      return false;
    ListedEntry* grown =
        static_cast<ListedEntry*>(realloc(listing->entries, capacity * sizeof(ListedEntry)));
    if (grown == NULL)
      return false;
    listing->entries = grown;
    listing->capacity = capacity;
  }
  ListedEntry* entry = &listing->entries[listing->count++];
  memcpy(entry->name, name, name_length + 1);
  entry->is_directory = is_directory;
  entry->size = size;
  return true;
}

#ifdef _WIN32

static bool ReadEntries(const char* dir, DirListing* listing) {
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
    const uint64_t size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    if (!AppendEntry(listing, found.cFileName, is_directory, size)) {
      complete = false;
      break;
    }
  } while (FindNextFileA(search, &found));
  if (complete && GetLastError() != ERROR_NO_MORE_FILES)
    complete = false;
  FindClose(search);
  return complete;
}

#else

static bool ReadEntries(const char* dir_path, DirListing* listing) {
  DIR* dir = opendir(dir_path);
  if (dir == NULL)
    return false;
  bool complete = true;
  char path[kPathBufferSize];
  for (;;) {
    errno = 0;
    struct dirent* found = readdir(dir);
    if (found == NULL) {
      complete = errno == 0;
      break;
    }
    // An entry that vanished or cannot be looked at is kept as a file of no
    // size: opening it later fails and says so by name.
    struct stat info;
    bool is_directory = false;
    uint64_t size = 0;
    if (JoinPath(path, dir_path, strlen(dir_path), found->d_name) && stat(path, &info) == 0) {
      is_directory = S_ISDIR(info.st_mode);
      size = static_cast<uint64_t>(info.st_size);
    }
    if (!AppendEntry(listing, found->d_name, is_directory, size)) {
      complete = false;
      break;
    }
  }
  closedir(dir);
  return complete;
}

#endif

static int CompareNames(const void* a, const void* b) {
  return strcmp(static_cast<const ListedEntry*>(a)->name, static_cast<const ListedEntry*>(b)->name);
}

bool PAGEPAK_ReadDirListing(const char* dir, DirListing* listing) {
  listing->entries = NULL;
  listing->count = 0;
  listing->capacity = 0;
  if (!ReadEntries(dir, listing) || listing->count == 0) {
    PAGEPAK_FreeListing(listing);
    return false;
  }
  qsort(listing->entries, listing->count, sizeof(ListedEntry), CompareNames);
  return true;
}

int PAGEPAK_ReadListing(DirListing* listing) {
  if (PAGEPAK_ReadDirListing(".", listing))
    return 0;
  printf("FileHaneld err.\n");
  return -1;
}

void PAGEPAK_FreeListing(DirListing* listing) {
  free(listing->entries);
  listing->entries = NULL;
  listing->count = 0;
  listing->capacity = 0;
}
