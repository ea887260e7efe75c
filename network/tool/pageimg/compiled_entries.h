// Which entries of an image a firmware compiles in, as tool's run gives them
// a C array: read from the reference list the image was made of, or from the
// hp_file.h that the run wrote beside it.
#ifndef NETWORK_TOOL_PAGEIMG_COMPILED_ENTRIES_H_
#define NETWORK_TOOL_PAGEIMG_COMPILED_ENTRIES_H_

#include <stddef.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "image/page_image.h"

// Whether the entries of one page name, in table order, are compiled in, and
// how many of them entries have taken.
struct NameAnswers {
  std::vector<bool> compiled;
  size_t taken = 0;
};

struct CompiledSource {
  std::string path;  // the list or hp_file.h read; empty when there was none
  bool from_list;
  std::unordered_map<std::string, NameAnswers> by_name;
};

// Reads list when it is not empty, else the hp_file.h beside image if there
// is one.  Returns true, or false after printing to standard error that the
// file cannot be opened or that hp_file.h holds no file index as tool writes
// it.
bool ReadCompiledSource(const std::string& list, const std::string& image, CompiledSource* source);

// Whether each of entries (in table order) is compiled in: each takes the
// first answer left for its name, and an entry the source does not name is
// of the image only.
std::vector<bool> CompiledEntries(CompiledSource* source, const std::vector<ImageEntry>& entries);

#endif  // NETWORK_TOOL_PAGEIMG_COMPILED_ENTRIES_H_
