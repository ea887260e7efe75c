// File names as words of a dependency file in the Make format that GCC
// writes, which GNU Make (4.3 and later) and Ninja (1.11) both read: each name
// either written so that both read back the very same name, or refused with
// what keeps it out.  pageimg deps writes its dependency files by this rule,
// and lint and extract warn with it about names a build cannot carry.
//
// page_tools_add_pages (cmake/PageTools.cmake) reads the three constants
// below at configure time, from this file as it is installed beside the
// package: each stays on a line of its own, its value in plain double quotes
// without any escape.
#ifndef NETWORK_TOOL_IO_DEPFILE_WORD_H_
#define NETWORK_TOOL_IO_DEPFILE_WORD_H_

#include <stddef.h>

#include <string>

// Besides the ASCII letters and digits and every byte from 0x80 up, the bytes
// a word holds as they are.  A backslash is one too, but for the places
// DepfileRefusal names.
const char kDepfilePlainBytes[] = "!+,-./@_{}~()]";
// The bytes written behind a backslash: Make and Ninja would otherwise end the
// word at a blank, begin a comment at '#' and end the targets at ':'.
const char kDepfileBackslashedBytes[] = " #:";
// The bytes written twice: both take a single '$' as a variable's start.
const char kDepfileDoubledBytes[] = "$";

// Returns the empty string when name can be a word of a dependency file, or
// else why not, naming the character ("a dependency file cannot carry ';'").
// Refused: every byte not described above (';', '|', '*', '?', '&', '=', '%',
// quotes, control bytes ...), a backslash before '#', '$' or ':' or at the
// end, and a blank or ':' at the end, which Make and Ninja read differently
// or not at all; a leading '~' (Make's home directory), a name ending in ')'
// after a '(' (Make's archive member) and a name of a '.' and capitals
// (Make's special targets).
std::string DepfileRefusal(const std::string& name);

// name as a word of a dependency file; name is one DepfileRefusal takes.
std::string DepfileWord(const std::string& name);

#endif  // NETWORK_TOOL_IO_DEPFILE_WORD_H_
