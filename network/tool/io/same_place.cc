/*
 * Compares the identities of the files themselves first, then those of their parent directories
 * together with the last names.
 */
#include "io/same_place.h"

#include <string>

#include "io/file_identity.h"
#include "io/path.h"

bool SamePlace(const char* a, const char* b) {
  FileIdentity first;
  FileIdentity second;
  if (IdentifyFile(a, &first) && IdentifyFile(b, &second))
    return SameFile(first, second);
  std::string dir_a, last_a, dir_b, last_b;
  SplitPath(a, &dir_a, &last_a);
  SplitPath(b, &dir_b, &last_b);
  if (!SameEntryName(last_a.c_str(), last_b.c_str()))
    return false;
  // A directory that cannot be identified gives false, even for equal strings.
  return IdentifyFile(dir_a.c_str(), &first) && IdentifyFile(dir_b.c_str(), &second) &&
         SameFile(first, second);
}
