/*
 * Tells whether a path means one of the four files the tool keeps in its working directory.
 * IdentifyToolFiles takes one snapshot of their identities, and the two lookups compare a path
 * against that snapshot, so it must be filled first. A file that exists is matched by identity,
 * whatever it is called; a path with no file yet is matched by name and directory.
 */
#include "http/tool_files.h"

#include <string.h>

#include "io/path.h"
#include "io/replacement.h"

const char* const kToolFiles[] = {head_p, content_p, fname_merge, fname_include};
const size_t kToolFileCount = sizeof kToolFiles / sizeof kToolFiles[0];

static_assert(sizeof kToolFiles / sizeof kToolFiles[0] ==
                  sizeof(ToolFileIdentities::exists) / sizeof(bool),
              "one identity for each of the tool's own files");

namespace {

// True when the directory part of final_path (its first prefix_length bytes)
// is the working directory.
bool InWorkingDirectory(const char* final_path, size_t prefix_length) {
  // No directory part means a bare name, which is relative to the working directory already.
  if (prefix_length == 0)
    return true;
  char directory[kPathBufferSize];
  memcpy(directory, final_path, prefix_length);
  directory[prefix_length] = '\0';
  FileIdentity named;
  FileIdentity working;
  return IdentifyFile(directory, &named) && IdentifyFile(".", &working) && SameFile(named, working);
}

}  // namespace

void IdentifyToolFiles(ToolFileIdentities* own) {
  for (size_t i = 0; i < kToolFileCount; ++i)
    own->exists[i] = IdentifyFile(kToolFiles[i], &own->identity[i]);
}

const char* ToolFileOf(const char* path, const ToolFileIdentities& own) {
  FileIdentity identity;
  return ToolFileOfIdentified(path, IdentifyFile(path, &identity) ? &identity : NULL, own);
}

const char* ToolFileOfIdentified(const char* path, const FileIdentity* identity,
                                 const ToolFileIdentities& own) {
  // An existing file is settled by identity alone, so a link under another name still matches and
  // the names are not compared.
  if (identity != NULL) {
    for (size_t i = 0; i < kToolFileCount; ++i) {
      if (own.exists[i] && SameFile(*identity, own.identity[i]))
        return kToolFiles[i];
    }
    return NULL;
  }
  char final_path[kPathBufferSize];
  if (!FollowLinks(path, final_path))
    return NULL;
  const size_t prefix_length = DirectoryPrefixLength(final_path);
  for (size_t i = 0; i < kToolFileCount; ++i) {
    // The four names differ, so the first equal name decides; the same name in another directory
    // is no match.
    if (SameEntryName(final_path + prefix_length, kToolFiles[i]))
      return InWorkingDirectory(final_path, prefix_length) ? kToolFiles[i] : NULL;
  }
  return NULL;
}
