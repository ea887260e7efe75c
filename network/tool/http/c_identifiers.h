// The names the firmware's C compilers take: the rules an array name of a
// record must keep, so that its C file and hp_file.h compile, on the host and
// with the 16-bit compilers alike.
#ifndef NETWORK_TOOL_HTTP_C_IDENTIFIERS_H_
#define NETWORK_TOOL_HTTP_C_IDENTIFIERS_H_

// Why a word cannot name an array.
enum ArrayNameProblem {
  kArrayNameTaken,           // none: the compilers take it
  kNotACIdentifier,          // not a letter or '_', then letters, digits and '_'
  kKeywordOfC,               // a keyword of C, C89 to C11
  kKeywordOf16BitCompilers,  // far, near, huge, interrupt, cdecl, pascal, asm,
                             // each also with one and two leading '_'
  kNameOfTheHeader,          // HTTPS_FileIndex, HTTPS_FileStaticTable, NULL
};

// Returns what keeps word from naming an array, or kArrayNameTaken.
ArrayNameProblem ArrayNameProblemOf(const char* word);

// The words of a problem, for messages: "is not a C identifier" and so on.
const char* ArrayNameProblemText(ArrayNameProblem problem);

#endif  // NETWORK_TOOL_HTTP_C_IDENTIFIERS_H_
