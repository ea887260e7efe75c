// What the listing of a directory needs each system to do, in
// dir_listing-posix.cc and dir_listing-win32.cc, and what those files take
// from the shared dir_listing.cc.  Not for other callers.
#ifndef NETWORK_TOOL_PAGEPAK_DIR_LISTING_SYSTEM_H_
#define NETWORK_TOOL_PAGEPAK_DIR_LISTING_SYSTEM_H_

#include <stdint.h>

#include "pagepak/dir_listing.h"

// Appends every entry of the directory dir to listing, unsorted.  Returns
// false when the directory cannot be read in full.
bool ReadEntries(const char* dir, DirListing* listing);

// Appends one entry.  Returns false when the name does not fit its buffer or
// memory runs out.
bool AppendEntry(DirListing* listing, const char* name, bool name_outside_code_page,
                 bool is_directory, uint64_t size);

#endif  // NETWORK_TOOL_PAGEPAK_DIR_LISTING_SYSTEM_H_
