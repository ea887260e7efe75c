// The C file and array names pageimg ref gives a page.  They are made from the
// page's path below its directory alone, never from the other files, so that
// adding or removing a file changes no other record's names, and they are
// unique by construction: case-blind for C files, upper-cased for length
// macros.
//
// A path of lower-case letters and digits that is one part without a '.'
// (readme) or parts between '/' with one '.' in the last (css/site.css) has
// the plain names, each '/' and '.' as '_': css_site_css.c and css_site_css.
// No two such paths share them: the last '_' stands for the '.', every other
// for a '/'.  Every other path (capitals, '-', '_', other dots, a first digit,
// a keyword of C, a C file over its 19 characters) gets names that end in
// "__" and the path's hash, which no plain name holds: its plain form cut to
// fit, 'p' before it where it would not begin with a letter, then "__" and
// eight characters of base 32 ([0-9a-v]) from 40 bits of the path's FNV-1a
// hash.  The hash is part of what users keep: it never changes.
#ifndef NETWORK_TOOL_PAGEIMG_SITE_RECORD_NAMES_H_
#define NETWORK_TOOL_PAGEIMG_SITE_RECORD_NAMES_H_

#include <string>

struct RecordNames {
  std::string c_file;  // at most kCFileNameLongest bytes, ending in ".c"
  std::string array;   // at most kArrayNameLongest bytes, a C identifier no compiler keeps
};

// The names of the page at path, its parts '/'-joined.
RecordNames RecordNamesOf(const std::string& path);

#endif  // NETWORK_TOOL_PAGEIMG_SITE_RECORD_NAMES_H_
