// Text that both generated C files share: the C array files and hp_file.h have
// the same banner frame and pad their names into columns the same way.
#ifndef NETWORK_TOOL_HTTP_GENERATED_C_H_
#define NETWORK_TOOL_HTTP_GENERATED_C_H_

#include <stddef.h>

// The banner's first and last line: "/", 78 "*", "/" and a line end.
extern const char kStarLine[];

// Names in a banner are padded to this width before its fixed blanks.
const size_t kBannerNameWidth = 12;

// Returns the blanks that make text width characters wide: none when it is
// that wide already.  An int, for the "%*s" of a format.
int PaddingFor(const char* text, size_t width);

// Upper-cases the ASCII letters a to z in place, whatever the locale says of
// other bytes: an array name becomes the name of its length macro.
void UpperCaseAscii(char* text);

// How many of a file's first bytes StartsWithCFileBanner looks at.
extern const size_t kCFileBannerStartSize;

// Returns true when the size bytes at head, a file's first, begin as the
// banner of every C array file tool writes: the star line, then
// "/* Module Name: ".  A C file a run wrote is the tool's own even once no
// list names it any more.
bool StartsWithCFileBanner(const char* head, size_t size);

#endif  // NETWORK_TOOL_HTTP_GENERATED_C_H_
