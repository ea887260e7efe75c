#include "pageimg/site/site_tree.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>

#include "http/generated_c.h"
#include "http/reference_list.h"
#include "http/tool_files.h"
#include "io/replacement.h"
#include "pageimg/command/output.h"
#include "pagepak/packer.h"

namespace fs = std::filesystem;

const char kCopySuffix[] = ".gz";

namespace {

const char kListSuffix[] = ".ref";
const char kCFileSuffix[] = ".c";

struct Walk {
  const SiteTreeOptions* options;
  std::string dir;   // as given, for the messages
  fs::path root;     // dir with its links followed
  std::string list;  // the caller's list, relative to root, or empty
  SiteTree tree;
  std::vector<std::string> lists;  // the *.ref files met, to read once the walk is done
};

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t length = strlen(suffix);
  return text.size() > length && text.compare(text.size() - length, length, suffix) == 0;
}

// True when name is one that tool or pagepak writes, or a temporary of any
// output written whole.
bool IsToolsOwnName(const std::string& name) {
  for (size_t i = 0; i < kToolFileCount; ++i) {
    if (name == kToolFiles[i])
      return true;
  }
  return name == kHeadFileName || name == kBodyFileName || name == kLogFileName ||
         EndsWith(name, kReplacementSuffix);
}

// The path of end relative to the root, or empty when end lies outside it.
std::string InsideRoot(const Walk& walk, const fs::path& end) {
  const fs::path relative = end.lexically_relative(walk.root);
  if (relative.empty() || *relative.begin() == "..")
    return "";
  return relative == "." ? "." : relative.generic_string();
}

void NoteFile(Walk* walk, const std::string& path, SiteFileKind kind) {
  walk->tree.files.push_back({path, kind});
}

void NoteProblem(Walk* walk, const std::string& path, const std::string& message) {
  walk->tree.problems.push_back({path, message});
}

void WalkDirectory(Walk* walk, const fs::path& dir, const std::string& prefix);

// Sorts out one entry of a directory whose other files are named in files.
void WalkEntry(Walk* walk, const fs::directory_entry& entry, const fs::file_status& status,
               const std::string& prefix, const std::set<std::string>& files) {
  const std::string name = entry.path().filename().string();
  const std::string path = prefix + name;
  std::error_code error;
  if (!walk->options->hidden && name[0] == '.') {
    NoteFile(walk, fs::is_directory(status) ? path + "/" : path, kHiddenName);
    return;
  }
  if (fs::is_directory(status)) {
    WalkDirectory(walk, entry.path(), path + "/");
    return;
  }
  fs::file_status end_status = status;
  std::string end;  // where a link ends, relative to the root
  if (fs::is_symlink(status)) {
    const fs::path end_path = fs::canonical(entry.path(), error);
    if (error) {
      NoteProblem(walk, path,
                  error == std::errc::too_many_symbolic_link_levels
                      ? "cannot be read: a link that loops"
                      : "cannot be read: " + error.message());
      return;
    }
    end = InsideRoot(*walk, end_path);
    if (end.empty()) {
      NoteProblem(walk, path, "cannot be read: a link that leaves " + walk->dir);
      return;
    }
    end_status = fs::status(end_path, error);
    if (fs::is_directory(end_status)) {
      NoteFile(walk, path, kLinkToDirectory);
      return;
    }
  }
  if (!fs::is_regular_file(end_status)) {
    NoteFile(walk, path, kNotRegularFile);
  } else if (EndsWith(name, kListSuffix)) {
    walk->lists.push_back(path);
    NoteFile(walk, path, kToolsOwnFile);
  } else if (IsToolsOwnName(name) ||
             (!walk->list.empty() && (path == walk->list || end == walk->list)) ||
             (EndsWith(name, kCFileSuffix) && IsToolsCFile(entry.path().string()))) {
    NoteFile(walk, path, kToolsOwnFile);
  } else if (EndsWith(name, kCopySuffix) &&
             files.count(name.substr(0, name.size() - strlen(kCopySuffix))) > 0) {
    NoteFile(walk, path, kCopyBesideItsPage);
  } else if (EndsWith(name, kCopySuffix) && !walk->options->copies_are_pages) {
    NoteFile(walk, path, kLoneCopy);
  } else {
    NoteFile(walk, path, kSitePage);
  }
}

void WalkDirectory(Walk* walk, const fs::path& dir, const std::string& prefix) {
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
    entries.push_back(*it);
  if (error) {
    NoteProblem(walk, prefix.empty() ? "." : prefix, "cannot be listed: " + error.message());
    return;
  }
  // Each entry looked at once; the names a copy's page may have: every entry
  // that is no directory.
  std::vector<fs::file_status> statuses;
  std::set<std::string> files;
  for (const fs::directory_entry& entry : entries) {
    std::error_code status_error;
    statuses.push_back(entry.symlink_status(status_error));
    if (!fs::is_directory(statuses.back()))
      files.insert(entry.path().filename().string());
  }
  for (size_t i = 0; i < entries.size(); ++i)
    WalkEntry(walk, entries[i], statuses[i], prefix, files);
}

// Adds to c_files the C file of every record of the list opened at
// open_path, which lies in list_dir (with its links followed), as a path
// relative to the root.  Returns why the list cannot be read, or "".
std::string ReadListsCFiles(const Walk& walk, const std::string& open_path,
                            const fs::path& list_dir, std::set<std::string>* c_files) {
  FILE* stream = fopen(open_path.c_str(), "rb");
  if (stream == NULL)
    return std::string("cannot be read: ") + strerror(errno);
  ReferenceRecord record;
  char problem[kProblemTextSize];
  // A record the tool refuses still names a C file, which may be left from
  // before: it is the tool's all the same.
  while (ReadRecord(stream, &record, problem) != kNoMoreRecords) {
    if (record.fname_dst[0] == '\0')
      continue;
    const std::string c_file = InsideRoot(walk, (list_dir / record.fname_dst).lexically_normal());
    if (!c_file.empty())
      c_files->insert(c_file);
  }
  const std::string why = ferror(stream) ? std::string("cannot be read: ") + strerror(errno) : "";
  fclose(stream);
  return why;
}

bool ByPath(const SiteFile& a, const SiteFile& b) {
  return a.path < b.path;
}

}  // namespace

SiteTree WalkSiteTree(const std::string& dir, const SiteTreeOptions& options) {
  Walk walk;
  walk.options = &options;
  walk.dir = dir;
  std::error_code error;
  walk.root = fs::canonical(dir, error);
  if (error) {
    walk.tree.problems.push_back({".", "cannot be listed: " + error.message()});
    return walk.tree;
  }
  if (!options.list.empty()) {
    const fs::path list = fs::weakly_canonical(options.list, error);
    if (!error)
      walk.list = InsideRoot(walk, list);
  }
  WalkDirectory(&walk, walk.root, "");

  std::set<std::string> c_files;
  for (const std::string& list : walk.lists) {
    if (list == walk.list)
      continue;
    const std::string why =
        ReadListsCFiles(walk, JoinPath(dir, list), (walk.root / list).parent_path(), &c_files);
    if (!why.empty())
      NoteProblem(&walk, list, why);
  }
  // The caller's list, wherever it lies, names the C files of the run it
  // describes, which lie in its own directory; a list not written yet names
  // none.  Only a regular file is read: a directory or a pipe there is the
  // writer's to refuse.
  if (!options.list.empty() && fs::is_regular_file(options.list, error)) {
    const fs::path list_dir =
        fs::weakly_canonical(fs::absolute(options.list, error).parent_path(), error);
    walk.tree.list_problem = ReadListsCFiles(walk, options.list, list_dir, &c_files);
  }
  for (SiteFile& file : walk.tree.files) {
    if (file.kind != kHiddenName && file.kind != kToolsOwnFile && c_files.count(file.path) > 0)
      file.kind = kToolsOwnFile;
  }
  std::sort(walk.tree.files.begin(), walk.tree.files.end(), ByPath);
  std::stable_sort(walk.tree.problems.begin(), walk.tree.problems.end(),
                   [](const SiteProblem& a, const SiteProblem& b) { return a.path < b.path; });
  return walk.tree;
}

bool IsToolsCFile(const std::string& path) {
  FILE* stream = fopen(path.c_str(), "rb");
  if (stream == NULL)
    return false;
  char head[kCFileBannerStartSize];
  const size_t got = fread(head, 1, sizeof head, stream);
  fclose(stream);
  return StartsWithCFileBanner(head, got);
}

const char* LeftOutReason(SiteFileKind kind) {
  switch (kind) {
    case kSitePage:
      return NULL;
    case kCopyBesideItsPage:
      return "a copy beside its page";
    case kLoneCopy:
      return "a copy, without its page";
    case kHiddenName:
      return "hidden";
    case kToolsOwnFile:
      return "one of the tools' own files";
    case kNotRegularFile:
      return "not a regular file";
    case kLinkToDirectory:
      return "a link to a directory, whose files are walked where it ends";
  }
  return NULL;
}
