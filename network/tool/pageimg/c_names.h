// What the firmware's C compiler takes as a name: the rules a generated array
// name must keep.
#ifndef NETWORK_TOOL_PAGEIMG_C_NAMES_H_
#define NETWORK_TOOL_PAGEIMG_C_NAMES_H_

#include <string>

// A letter or '_', then letters, digits and '_'.
bool IsCIdentifier(const std::string& word);

// A keyword of C, or of the 16-bit compilers that know __far (far, near,
// huge, asm).
bool IsCKeyword(const std::string& word);

// The name of the file index table hp_file.h defines, which no array may take.
extern const char kFileIndexTableName[];

#endif  // NETWORK_TOOL_PAGEIMG_C_NAMES_H_
