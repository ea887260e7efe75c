/*
 * Gathers a directory's entries into one growing array and sorts them by name, so that the order
 * does not hang on how the system lists them. ReadEntries, which each system has its own version
 * of, calls AppendEntry for every entry it finds. After a success the caller owns the array and
 * gives it back with PAGEPAK_FreeListing; after a failure it is already freed.
 */
#include "pagepak/dir_listing.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pagepak/dir_listing_system.h"

// Room for the first entries before the array has to grow; it doubles after.
static const size_t kInitialListingCapacity = 64;

bool AppendEntry(DirListing* listing, const char* name, bool name_outside_code_page,
                 bool is_directory, uint64_t size) {
  const size_t name_length = strlen(name);
  // The name and its NUL must both fit, so the longest one taken has kListedNameSize - 1 bytes.
  if (name_length >= kListedNameSize)
    return false;
  if (listing->count == listing->capacity) {
    const size_t capacity =
        listing->capacity == 0 ? kInitialListingCapacity : listing->capacity * 2;
    // Past this limit the byte count given to realloc would wrap round and yield too small an
    // array.
    if (capacity > SIZE_MAX / sizeof(ListedEntry))
      return false;
    ListedEntry* grown =
        static_cast<ListedEntry*>(realloc(listing->entries, capacity * sizeof(ListedEntry)));
    // When realloc fails the old array is still allocated and still held by listing, so the caller
    // can free it.
    if (grown == NULL)
      return false;
    listing->entries = grown;
    listing->capacity = capacity;
  }
  ListedEntry* entry = &listing->entries[listing->count++];
  memcpy(entry->name, name, name_length + 1);
  entry->name_outside_code_page = name_outside_code_page;
  entry->is_directory = is_directory;
  entry->size = size;
  return true;
}

// Compares by byte value, not by locale: "B.html.gz" comes before "a.html.gz".
static int CompareNames(const void* a, const void* b) {
  return strcmp(static_cast<const ListedEntry*>(a)->name, static_cast<const ListedEntry*>(b)->name);
}

bool PAGEPAK_ReadDirListing(const char* dir, DirListing* listing) {
  listing->entries = NULL;
  listing->count = 0;
  listing->capacity = 0;
  // A listing that broke off partway is dropped whole, and one without entries counts as a failure
  // too.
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

// Leaves the listing empty, so freeing it again does nothing.
void PAGEPAK_FreeListing(DirListing* listing) {
  free(listing->entries);
  listing->entries = NULL;
  listing->count = 0;
  listing->capacity = 0;
}
