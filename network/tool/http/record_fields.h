// The limits of a reference list's records, the one place every program and
// the CMake package take them from.  CMake reads this file at configure time
// (file(STRINGS) with the pattern "^const size_t k[A-Za-z]+ = [0-9]+;"), so
// each limit stays one line of exactly that form, its words the C++ compiler
// and CMake both read.
#ifndef NETWORK_TOOL_HTTP_RECORD_FIELDS_H_
#define NETWORK_TOOL_HTTP_RECORD_FIELDS_H_

#include <stddef.h>

// The longest word, in bytes, each of the six fields of a record takes, in
// record order: a longer word makes its record invalid.
// The page name the server knows; also the image entry's 19-byte name.
const size_t kPageNameLongest = 19;
// The file read for the page.
const size_t kSourceNameLongest = 99;
// is_compressed and be_decompressed, each.
const size_t kFlagLongest = 9;
// The C file written.
const size_t kCFileNameLongest = 19;
// The C array's name; its length macro is this name upper-cased and "_LEN".
const size_t kArrayNameLongest = 49;

// The largest page a C file's far array holds: the page and its closing 0x00
// fill one 64 KiB segment, and its length fits the 16-bit unsigned int of
// its macro.
const size_t kFarArrayLargest = 65535;

// The word that stands for no C file and no array: a record with "-" in both
// places is a page of the image only.
const char kImageOnlyWord[] = "-";

#endif  // NETWORK_TOOL_HTTP_RECORD_FIELDS_H_
