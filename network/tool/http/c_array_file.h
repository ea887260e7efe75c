// The C array file: one page's bytes as a far character array the firmware
// compiles in, closed by 0x00, with a macro holding its 16-bit length.
#ifndef NETWORK_TOOL_HTTP_C_ARRAY_FILE_H_
#define NETWORK_TOOL_HTTP_C_ARRAY_FILE_H_

#include "http/page_source.h"

// Writes the C file fname_dst, at c_file_path (its name with the links
// followed, or the name itself), from the bytes of the page open as page
// (fname_real), read once (LoadPage) and left for its image entry, naming the
// page fname_src in its banner and the array array_name, which it upper-cases
// in place for the length macro.  c_file_found false says that no file was
// at c_file_path a moment ago: none is looked for, to keep or to replace.
// The file is written under a temporary name and moved into place when
// complete.  A page larger than a far array holds (kFarArrayLargest) is
// refused.  Returns 1, or 0 after printing a message beginning "<ERROR> ";
// a C file of that name is then removed (RemoveCFile), so no earlier page is
// compiled in its place.
int FileCreate(const char* fname_src, const char* fname_real, const char* fname_dst,
               const char* c_file_path, bool c_file_found, char* array_name, PageSource* page);

// Removes the C file at c_file_path that an earlier run left, when it is a
// regular file the user may write; through a link, the file it points to
// goes and the link stays, so that a compile fails instead of taking a stale
// page.  A device, or a file the user may not write, stays.
void RemoveCFile(const char* c_file_path);

#endif  // NETWORK_TOOL_HTTP_C_ARRAY_FILE_H_
