// Which directory entries are compressed page copies: a known page type after
// the name's first ".", and one more extension behind it.
#ifndef NETWORK_TOOL_PAGEPAK_PAGE_TYPE_H_
#define NETWORK_TOOL_PAGEPAK_PAGE_TYPE_H_

#include <stddef.h>
#include <stdint.h>

#include "pagepak/dir_listing.h"

// Longest name that is checked further; one more byte is too long.  The entry
// name is cut before its last ".", so at most 19 bytes are stored.
const size_t kMaxCheckedNameLength = 20;

enum NameKind {
  kNameWithoutType,       // no "." at all: not looked at
  kNameTooLong,           // longer than kMaxCheckedNameLength
  kNameOfUnknownType,     // no known page type after the first "."
  kNameOfPage,            // a known type and nothing behind it: the page itself
  kNameOfCompressedCopy,  // a known type and one more extension: to be packed
  kNameOutsideCodePage,   // a copy by its name with a '?', which opens another file or none
  kNameOfSubdirectory,    // a directory in the listed one: never read
  kNameOfListedDirectory  // "." or "..": the listed directory or its parent
};

// The page types, in the order they are matched.
extern const char* const compress_ext[];
extern const size_t kPageTypeCount;

// Both flags of a compressed copy's entry: the server sends the copy as it is
// and the browser decompresses it.
const int16_t kCompressedCopyFlag = 1;

// Returns what name is.  The type is matched by prefix and without regard to
// ASCII letter case: "htmlx.z" and "HTML.z" are both of type "html".
NameKind PAGEPAK_ClassifyName(const char* name);

// Returns what the listed entry is to the packer: a directory by its kind
// alone, whatever its name, and any other entry by its name, a copy whose
// name the ANSI code page cannot hold apart.  What the packer reads, passes
// and counts is decided here.
NameKind PAGEPAK_ClassifyEntry(const ListedEntry& entry);

#endif  // NETWORK_TOOL_PAGEPAK_PAGE_TYPE_H_
