// path.h's std::string forms, which pageimg uses, in a file of their own: tool
// and pagepak build their names in fixed buffers and so link no C++ string
// code, nor the C++ library it needs.
#include <string>

#include "io/path.h"

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir == ".")
    return name;
  const bool ends_directory_part = !dir.empty() && DirectoryPrefixLength(dir.c_str()) == dir.size();
  return ends_directory_part ? dir + name : dir + "/" + name;
}

void SplitPath(const char* path, std::string* dir, std::string* last) {
  const size_t prefix_length = DirectoryPrefixLength(path);
  *last = path + prefix_length;
  if (prefix_length == 0) {
    *dir = ".";
  } else if (prefix_length == 1 || !IsPathSeparator(path[prefix_length - 1])) {
    *dir = std::string(path, prefix_length);  // the root, or a drive's "C:"
  } else {
    *dir = std::string(path, prefix_length - 1);
  }
}
