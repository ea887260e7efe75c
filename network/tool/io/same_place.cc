#include "io/same_place.h"

#include <string.h>

#include <string>

#include "io/file_identity.h"

namespace {

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// Splits path into its directory (".", when it names none) and its last
// component.
void SplitPath(const char* path, std::string* dir, std::string* last) {
  const char* cut = NULL;
  for (const char* p = path; *p != '\0'; ++p) {
    if (IsSeparator(*p))
      cut = p;
  }
  if (cut == NULL) {
    *dir = ".";
    *last = path;
  } else {
    *dir = cut == path ? std::string(path, 1) : std::string(path, cut);
    *last = cut + 1;
  }
}

// Names compare as the file system does: without regard to letter case on
// Windows.
bool SameComponent(const std::string& a, const std::string& b) {
#ifdef _WIN32
  return _stricmp(a.c_str(), b.c_str()) == 0;
#else
  return a == b;
#endif
}

}  // namespace

bool SamePlace(const char* a, const char* b) {
  FileIdentity first;
  FileIdentity second;
  if (IdentifyFile(a, &first) && IdentifyFile(b, &second))
    return SameFile(first, second);
  std::string dir_a, last_a, dir_b, last_b;
  SplitPath(a, &dir_a, &last_a);
  SplitPath(b, &dir_b, &last_b);
  if (!SameComponent(last_a, last_b))
    return false;
  return IdentifyFile(dir_a.c_str(), &first) && IdentifyFile(dir_b.c_str(), &second) &&
         SameFile(first, second);
}
