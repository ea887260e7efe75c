// The names by which the programs open files, std::filesystem's paths for
// them, and their text in UTF-8, which differ on Windows: there
// std::filesystem takes and gives narrow strings in UTF-8, as JSON holds
// text, where the programs (tool's fopen, pagepak's listing, every narrow
// call of the system) name files in the ANSI code page.  On POSIX all three
// are the name's bytes.
#ifndef NETWORK_TOOL_PAGEIMG_SITE_PATH_NAMES_H_
#define NETWORK_TOOL_PAGEIMG_SITE_PATH_NAMES_H_

#include <filesystem>
#include <string>

// The path that name, as the programs give it, stands for.
std::filesystem::path PathOfName(const std::string& name);

// Sets *name to the name by which the programs open path.  Returns false
// when the ANSI code page lacks a character of it (never on POSIX), each such
// character then a '?' in *name: no name opens that file, and the one Windows
// would give in its place (the nearest letter, or '?') opens another or none.
bool NameOfPath(const std::filesystem::path& path, std::string* name);

// As NameOfPath, in the generic form: '/' between the components.
bool GenericNameOfPath(const std::filesystem::path& path, std::string* name);

// The text of name in UTF-8, as a JSON file holds it.
std::string Utf8OfName(const std::string& name);

// Sets *name to the name whose text in UTF-8 is utf8.  Returns false when
// there is none: on Windows, when utf8 is no UTF-8 or holds a character the
// ANSI code page lacks.
bool NameOfUtf8(const std::string& utf8, std::string* name);

#endif  // NETWORK_TOOL_PAGEIMG_SITE_PATH_NAMES_H_
