/*
 * Decides whether a set of output files may be written below a directory, then makes the
 * directories they need and can take those away again. CheckExtractTarget goes through the paths
 * part by part and fills the target's missing list, MakeTargetDirectories works through that list
 * and notes each success in made, and RemoveMadeDirectories undoes made. The three share one
 * ExtractTarget and rely on its order, a parent standing before its children. Refusals are printed
 * as they are found, so one run can show several.
 */
#include "pageimg/extract_target.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <unordered_map>

#include "io/path.h"
#include "pageimg/command/output.h"
#include "pageimg/command/printable_text.h"

namespace {

// What a directory on the outputs' paths was found to be.
enum DirectoryState {
  kDirectoryThere,
  kDirectoryMissing,  // it, and all below it, to be made
  kDirectoryRefused,  // nothing below it is looked at: it may lead anywhere
};

void PrintRefusal(const std::string& path, const char* why) {
  printf("%s: %s\n", PrintableText(path).c_str(), why);
}

// Looks at the directory path, on an output's path, itself.
DirectoryState LookAtDirectory(const std::string& path) {
  PathKind kind;
  FileIdentity identity;
  if (!LookAtName(path.c_str(), &kind, &identity)) {
    printf("%s: cannot be looked at: %s\n", PrintableText(path).c_str(), strerror(errno));
    return kDirectoryRefused;
  }
  switch (kind) {
    case kPathMissing:
      return kDirectoryMissing;
    case kPathDirectory:
      return kDirectoryThere;
    case kPathLink:
      PrintRefusal(path, "is a symbolic link, and extract writes nothing through a link");
      return kDirectoryRefused;
    case kPathRegularFile:
    case kPathOther:
      break;
  }
  PrintRefusal(path, "exists already and is not a directory");
  return kDirectoryRefused;
}

// Looks at the name of an output itself.  Returns true when it may be
// written, or false after printing why not.
bool MayWriteOutput(const std::string& path, bool force, const IsInputIdentity& is_input) {
  PathKind kind;
  FileIdentity identity;
  if (!LookAtName(path.c_str(), &kind, &identity)) {
    printf("%s: cannot be looked at: %s\n", PrintableText(path).c_str(), strerror(errno));
    return false;
  }
  if (kind == kPathMissing)
    return true;
  // Asked before force is looked at, so that even --force cannot replace the file being read.
  if (is_input(identity)) {
    PrintRefusal(path, "is the image being extracted");
    return false;
  }
  switch (kind) {
    case kPathDirectory:
      PrintRefusal(path, "is a directory, which extract does not replace");
      return false;
    case kPathOther:
      PrintRefusal(path, "is not a regular file, which extract does not replace");
      return false;
    case kPathLink:
      if (!force) {
        PrintRefusal(path,
                     "exists already as a symbolic link (--force replaces the link, never what it "
                     "points to)");
      }
      return force;
    // A missing name has returned above; it is listed only to complete the switch. A regular file
    // is left to force alone.
    case kPathRegularFile:
    case kPathMissing:
      break;
  }
  if (!force)
    PrintRefusal(path, "exists already (--force overwrites it)");
  return force;
}

}  // namespace

bool CheckExtractTarget(const std::string& dir, const std::vector<std::string>& outputs, bool force,
                        const IsInputIdentity& is_input, ExtractTarget* target) {
  target->dir = dir;
  target->missing.clear();
  target->made.clear();
  // DIR is followed, as the user named it.
  struct stat info;
  bool dir_missing = false;
  // stat follows links, so ENOENT means either that nothing has this name or that a link here
  // leads nowhere. LookAtName below tells the two apart.
  if (stat(dir.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      printf("%s: cannot be looked at: %s\n", PrintableText(dir).c_str(), strerror(errno));
      return false;
    }
    // No directory can be made at a link's name.
    PathKind kind = kPathMissing;
    FileIdentity identity;
    if (LookAtName(dir.c_str(), &kind, &identity) && kind == kPathLink) {
      PrintRefusal(dir, "is a symbolic link to nothing");
      return false;
    }
    dir_missing = true;
    target->missing.push_back(dir);
  } else if ((info.st_mode & S_IFMT) != S_IFDIR) {
    PrintRefusal(dir, "exists already and is not a directory");
    return false;
  }
  // Keyed by the path below dir. Outputs that share a directory look at it once, so it is refused
  // in print once and enters missing once.
  std::unordered_map<std::string, DirectoryState> directories;
  bool all_may_be_written = true;
  for (const std::string& output : outputs) {
    // Holds the state of the directory reached so far, starting with dir itself.
    DirectoryState state = dir_missing ? kDirectoryMissing : kDirectoryThere;
    // For "a/b/c.html" the slashes give "a" and then "a/b"; the last part is the output's own name
    // and is left to MayWriteOutput. Going from the top down is what puts parents into missing
    // before their children.
    for (size_t slash = output.find('/'); slash != std::string::npos && state != kDirectoryRefused;
         slash = output.find('/', slash + 1)) {
      const std::string directory = output.substr(0, slash);
      auto found = directories.find(directory);
      if (found == directories.end()) {
        const std::string path = JoinPath(dir, directory);
        const DirectoryState parent = state;
        // Nothing can exist below a missing directory, so its children are taken as missing
        // without a look.
        state = parent == kDirectoryMissing ? kDirectoryMissing : LookAtDirectory(path);
        directories.emplace(directory, state);
        if (state == kDirectoryMissing)
          target->missing.push_back(path);
        all_may_be_written = all_may_be_written && state != kDirectoryRefused;
      } else {
        state = found->second;
      }
    }
    // Below a missing directory the name is free, and a refused one has already cleared the
    // result. MayWriteOutput stands left of the && so that it still runs, and prints, after an
    // earlier refusal.
    if (state == kDirectoryThere)
      all_may_be_written =
          MayWriteOutput(JoinPath(dir, output), force, is_input) && all_may_be_written;
  }
  return all_may_be_written;
}

bool MakeTargetDirectories(ExtractTarget* target) {
  for (const std::string& path : target->missing) {
    if (MakeDirectory(path)) {
      target->made.push_back(path);
      continue;
    }
    // Made meanwhile by another program: taken only when it is a directory
    // and no link, and then not this run's to remove.
    const int made_error = errno;
    // The error was copied first because LookAtName may change errno.
    PathKind kind = kPathMissing;
    FileIdentity identity;
    if (made_error == EEXIST && LookAtName(path.c_str(), &kind, &identity) &&
        kind == kPathDirectory)
      continue;
    printf("%s: cannot be made: %s\n", PrintableText(path).c_str(),
           made_error == EEXIST ? "something else took its name meanwhile" : strerror(made_error));
    // The made list stays filled, so the caller can still hand the target to
    // RemoveMadeDirectories.
    return false;
  }
  return true;
}

void RemoveMadeDirectories(ExtractTarget* target) {
  // Backwards, since a parent was made before its children and is empty only once they are gone.
  for (auto made = target->made.rbegin(); made != target->made.rend(); ++made)
    RemoveEmptyDirectory(*made);
  target->made.clear();
}
