// The directory pageimg extract writes into, as a run finds it and leaves it.
// DIR itself is the user's to name, a link or not; every name below it is
// looked at itself, never through a link planted there: each directory on an
// output's path must be a directory and no link, and an output's own name
// must be free or, with --force, a file or a link, which is then replaced
// itself.  The directories a run makes are removed again when it fails.
#ifndef NETWORK_TOOL_PAGEIMG_EXTRACT_TARGET_H_
#define NETWORK_TOOL_PAGEIMG_EXTRACT_TARGET_H_

#include <functional>
#include <string>
#include <vector>

#include "io/file_identity.h"

struct ExtractTarget {
  std::string dir;
  // The directories to make, as paths that start with dir, each after its
  // parent: dir itself first when it is missing.
  std::vector<std::string> missing;
  std::vector<std::string> made;  // by this run, in the order made
};

// Says whether a name that exists (its identity its own, a link's not
// followed) is an input of the run, which no output may take.
typedef std::function<bool(const FileIdentity& identity)> IsInputIdentity;

// Looks at dir and at every name below it that the outputs (paths below dir,
// parts separated by '/') pass through and end at, and sets target up.
// Prints each refusal as "PATH: why".  Returns true when every output may be
// written.
bool CheckExtractTarget(const std::string& dir, const std::vector<std::string>& outputs, bool force,
                        const IsInputIdentity& is_input, ExtractTarget* target);

// Makes the missing directories.  Returns true, or false after printing
// "PATH: cannot be made: why", those made so far still there.
bool MakeTargetDirectories(ExtractTarget* target);

// Removes the directories the run made, deepest first, each only when empty.
void RemoveMadeDirectories(ExtractTarget* target);

#endif  // NETWORK_TOOL_PAGEIMG_EXTRACT_TARGET_H_
