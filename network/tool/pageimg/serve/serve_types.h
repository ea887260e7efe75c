// The Content-Type serve sends for a page, by its name's last extension in
// any letter case: a table of its own, which wins for every extension it
// names, and the types of a system's table (/etc/mime.types, as Debian's
// media-types writes it) for those it lacks.
#ifndef NETWORK_TOOL_PAGEIMG_SERVE_SERVE_TYPES_H_
#define NETWORK_TOOL_PAGEIMG_SERVE_SERVE_TYPES_H_

#include <string>
#include <unordered_map>

// The system's table, read where it is there.
const char kSystemTypesPath[] = "/etc/mime.types";

struct ContentTypes {
  std::unordered_map<std::string, std::string> of_extension;  // lower case
};

// Sets *types to the built-in table with the types that the table at path
// (lines of a type followed by its extensions; "#" begins a comment) gives
// to other extensions.  A table that cannot be read adds nothing.
void ReadContentTypes(const char* path, ContentTypes* types);

// The type of a page named name; application/octet-stream for one of no
// known type.
const std::string& ContentTypeOfName(const ContentTypes& types, const std::string& name);

#endif  // NETWORK_TOOL_PAGEIMG_SERVE_SERVE_TYPES_H_
