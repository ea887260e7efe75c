#include "pageimg/site/site_tree.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "http/generated_c.h"
#include "http/reference_list.h"
#include "http/tool_files.h"
#include "io/path.h"
#include "io/replacement.h"
#include "io/stream_io.h"
#include "pageimg/command/counted_text.h"
#include "pageimg/site/made_from.h"
#include "pageimg/site/path_names.h"
#include "pagepak/packer.h"

namespace fs = std::filesystem;

const char kCopySuffix[] = ".gz";
const char kListSuffix[] = ".ref";
const char kNameBeyondCodePageText[] =
    "the name holds a character the ANSI code page lacks (shown as '?'), so tool cannot open it";

namespace {

const char kCFileSuffix[] = ".c";
// A name the walk saw that holds a link, or another file, when it is read.
const char kReplacedText[] = "cannot be read: another file took its name during the run";

struct Walk {
  const SiteTreeOptions* options;
  std::string dir;   // as given, for the messages and the paths walked
  fs::path root;     // dir with its links followed, for where links end
  std::string list;  // the caller's list, relative to root, or empty
  SiteTree tree;
  std::vector<SiteFile> lists;  // the *.ref files met, to read once the walk is done
};

// True when name is one that tool or pagepak writes, or a temporary of any
// output written whole.
bool IsToolsOwnName(const std::string& name) {
  for (size_t i = 0; i < kToolFileCount; ++i) {
    if (name == kToolFiles[i])
      return true;
  }
  return name == kHeadFileName || name == kBodyFileName || name == kLogFileName ||
         name == kMadeFromRecordName || EndsWithSuffix(name, kReplacementSuffix);
}

// The path of end relative to the root, or empty when end lies outside it
// or has no name the programs open it by.
std::string InsideRoot(const Walk& walk, const fs::path& end) {
  const fs::path relative = end.lexically_relative(walk.root);
  std::string name;
  if (relative.empty() || *relative.begin() == ".." || !GenericNameOfPath(relative, &name))
    return "";
  return relative == "." ? "." : name;
}

void NoteFile(Walk* walk, const SiteFile& file) {
  walk->tree.files.push_back(file);
}

void NoteProblem(Walk* walk, const std::string& path, const std::string& message) {
  walk->tree.problems.push_back({path, message});
}

// Opens the file at path for reading when it is still the one identity
// names, never through a link at path.  Returns NULL with *problem set.
FILE* OpenSeenFile(const std::string& path, const FileIdentity& identity, uint64_t* length,
                   std::string* problem) {
  FILE* stream = OpenForReadingNoLink(path.c_str(), length);
  if (stream == NULL) {
    *problem = errno == ELOOP ? kReplacedText : UnreadableFileText(errno);
    return NULL;
  }
  FileIdentity opened;
  if (!IdentifyStream(stream, &opened) || !SameFile(opened, identity)) {
    fclose(stream);
    *problem = kReplacedText;
    return NULL;
  }
  return stream;
}

// True when the open file begins with the banner of tool's C files.
bool BeginsWithToolsBanner(FILE* stream) {
  char head[kCFileBannerStartSize];
  const size_t got = fread(head, 1, sizeof head, stream);
  return StartsWithCFileBanner(head, got);
}

// An entry of a directory: its path, by which std::filesystem reaches it,
// and the names the programs open it by.  An entry that has none is named
// with a '?' for each character the ANSI code page lacks: by the name
// Windows lists it under, it would be walked as another file, or as one that
// opens nothing.
struct Entry {
  fs::path path;
  bool named;
  std::string path_name;
  std::string name;  // its own, in its directory
};

// What an entry of a directory was found to be, its name itself looked at.
struct EntryLook {
  PathKind kind;
  FileIdentity identity;
};

// Sets look->kind to the type of the entry at path alone, its identity none.
// Returns false when even that cannot be read.  Windows opens a name to know
// its identity, which a file its user may not read can refuse where its type
// is known: its reader then says why it cannot be read.
bool LookAtTypeAlone(const fs::path& path, EntryLook* look) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error)
    return false;
  look->identity = FileIdentity{0, 0};
  look->kind = fs::is_symlink(status)        ? kPathLink
               : fs::is_directory(status)    ? kPathDirectory
               : fs::is_regular_file(status) ? kPathRegularFile
                                             : kPathOther;
  return true;
}

void WalkDirectory(Walk* walk, const fs::path& dir, const std::string& prefix);

// Sorts out one entry of a directory whose other files are named in files.
void WalkEntry(Walk* walk, const Entry& entry, const EntryLook& look, const std::string& prefix,
               const std::set<std::string>& files) {
  const std::string& name = entry.name;
  const std::string path = prefix + name;
  // The record of what copies were made from is hidden, but the tools' own.
  if (!walk->options->hidden && name[0] == '.' && name != kMadeFromRecordName) {
    NoteFile(walk,
             {look.kind == kPathDirectory ? path + "/" : path, kHiddenName, path, look.identity});
    return;
  }
  if (AnyGlobMatches(walk->options->exclude, path, look.kind == kPathDirectory)) {
    NoteFile(walk,
             {look.kind == kPathDirectory ? path + "/" : path, kExcluded, path, look.identity});
    return;
  }
  // Left out, it is never opened; taken, it must be.
  if (!entry.named) {
    NoteProblem(walk, look.kind == kPathDirectory ? path + "/" : path, kNameBeyondCodePageText);
    return;
  }
  if (look.kind == kPathDirectory) {
    WalkDirectory(walk, entry.path, path + "/");
    return;
  }
  SiteFile file = {path, kSitePage, path, look.identity};
  PathKind end_kind = look.kind;
  std::string end_name = entry.path_name;  // where its bytes lie
  if (look.kind == kPathLink) {
    std::error_code error;
    const fs::path end_path = fs::canonical(entry.path, error);
    if (error) {
      NoteProblem(walk, path,
                  error == std::errc::too_many_symbolic_link_levels
                      ? "cannot be read: a link that loops"
                      : "cannot be read: " + error.message());
      return;
    }
    if (!NameOfPath(end_path, &end_name)) {
      NoteProblem(walk, path,
                  "cannot be read: the link ends at " + end_name + ": " + kNameBeyondCodePageText);
      return;
    }
    file.end = InsideRoot(*walk, end_path);
    if (file.end.empty()) {
      NoteProblem(walk, path, "cannot be read: a link that leaves " + walk->dir);
      return;
    }
    if (!LookAtName(end_name.c_str(), &end_kind, &file.identity)) {
      NoteProblem(walk, path, "cannot be read: " + std::string(strerror(errno)));
      return;
    }
    if (end_kind == kPathDirectory) {
      file.kind = kLinkToDirectory;
      NoteFile(walk, file);
      return;
    }
  }
  if (end_kind != kPathRegularFile) {
    file.kind = kNotRegularFile;
  } else if (EndsWithSuffix(name, kListSuffix)) {
    walk->lists.push_back(file);
    file.kind = kToolsOwnFile;
  } else if (IsToolsOwnName(name) ||
             (!walk->list.empty() && (path == walk->list || file.end == walk->list))) {
    file.kind = kToolsOwnFile;
  } else if (EndsWithSuffix(name, kCFileSuffix)) {
    uint64_t length = 0;
    std::string problem;
    FILE* stream = OpenSeenFile(end_name, file.identity, &length, &problem);
    // One that cannot be read is a page, which its reader finds unreadable.
    if (stream != NULL && BeginsWithToolsBanner(stream))
      file.kind = kToolsOwnFile;
    if (stream != NULL)
      fclose(stream);
  }
  if (file.kind == kSitePage && EndsWithSuffix(name, kCopySuffix)) {
    if (files.count(name.substr(0, name.size() - strlen(kCopySuffix))) > 0) {
      file.kind = kCopyBesideItsPage;
    } else if (!walk->options->copies_are_pages) {
      file.kind = kLoneCopy;
    }
  }
  NoteFile(walk, file);
}

void WalkDirectory(Walk* walk, const fs::path& dir, const std::string& prefix) {
  walk->tree.directories.push_back(prefix);
  std::error_code error;
  std::vector<Entry> entries;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    Entry entry = {it->path(), false, "", ""};
    entry.named = NameOfPath(entry.path, &entry.path_name);
    entry.name = entry.path_name.substr(DirectoryPrefixLength(entry.path_name.c_str()));
    entries.push_back(entry);
  }
  if (error) {
    NoteProblem(walk, prefix.empty() ? "." : prefix, "cannot be listed: " + error.message());
    return;
  }
  // Each entry looked at once, one without a name by its type alone; the
  // names a copy's page may have: every named entry that is no directory.
  // One whose type cannot be read (below a directory the user may not
  // search, or past the longest path) is a problem, never a file left out in
  // silence; one gone since the listing is no entry.
  std::vector<EntryLook> looks(entries.size());
  std::vector<bool> looked(entries.size());
  std::set<std::string> files;
  for (size_t i = 0; i < entries.size(); ++i) {
    looked[i] = (entries[i].named &&
                 LookAtName(entries[i].path_name.c_str(), &looks[i].kind, &looks[i].identity)) ||
                LookAtTypeAlone(entries[i].path, &looks[i]);
    if (!looked[i]) {
      NoteProblem(walk, prefix + entries[i].name,
                  "cannot be read: " + std::string(strerror(errno)));
    } else if (entries[i].named && looks[i].kind != kPathDirectory &&
               looks[i].kind != kPathMissing) {
      files.insert(entries[i].name);
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (looked[i] && looks[i].kind != kPathMissing)
      WalkEntry(walk, entries[i], looks[i], prefix, files);
  }
}

// Adds to c_files the C file of every record of the list open in stream,
// which lies in list_dir (with its links followed), as a path relative to
// the root.  Returns why the list cannot be read, or "".
std::string ReadListsCFiles(const Walk& walk, FILE* stream, const fs::path& list_dir,
                            std::set<std::string>* c_files) {
  ReferenceRecord record;
  char problem[kProblemTextSize];
  // A record the tool refuses still names a C file, which may be left from
  // before: it is the tool's all the same.
  while (ReadRecord(stream, &record, problem) != kNoMoreRecords) {
    if (record.fname_dst[0] == '\0')
      continue;
    const std::string c_file =
        InsideRoot(walk, (list_dir / PathOfName(record.fname_dst)).lexically_normal());
    if (!c_file.empty())
      c_files->insert(c_file);
  }
  return ferror(stream) ? UnreadableFileText(errno) : "";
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
  walk.root = fs::canonical(PathOfName(dir), error);
  if (error) {
    walk.tree.problems.push_back({".", "cannot be listed: " + error.message()});
    return walk.tree;
  }
  if (!options.list.empty()) {
    const fs::path list = fs::weakly_canonical(PathOfName(options.list), error);
    if (!error)
      walk.list = InsideRoot(walk, list);
  }
  // Walked by the path as given, not the root's: a tree reaches the longest
  // path the system takes at one depth however long the root's own path is.
  WalkDirectory(&walk, PathOfName(dir), "");

  std::set<std::string> c_files;
  for (const SiteFile& list : walk.lists) {
    if (list.path == walk.list)
      continue;
    uint64_t length = 0;
    std::string why;
    FILE* stream = OpenSiteFile(dir, list, &length, &why);
    if (stream != NULL) {
      why = ReadListsCFiles(walk, stream, (walk.root / PathOfName(list.path)).parent_path(),
                            &c_files);
      fclose(stream);
    }
    if (!why.empty())
      NoteProblem(&walk, list.path, why);
  }
  // The caller's list, wherever it lies, names the C files of the run it
  // describes, which lie in its own directory; a list not written yet names
  // none.  Only a regular file is read: a directory or a pipe there is the
  // writer's to refuse.
  if (!options.list.empty()) {
    FILE* stream = OpenForReading(options.list.c_str());
    if (stream != NULL) {
      const fs::path list_dir =
          fs::weakly_canonical(fs::absolute(PathOfName(options.list), error).parent_path(), error);
      walk.tree.list_problem = ReadListsCFiles(walk, stream, list_dir, &c_files);
      fclose(stream);
    } else if (errno != ENOENT && errno != ENOTDIR && errno != EINVAL) {
      walk.tree.list_problem = UnreadableFileText(errno);
    }
  }
  for (SiteFile& file : walk.tree.files) {
    if (file.kind != kHiddenName && file.kind != kToolsOwnFile && file.kind != kExcluded &&
        c_files.count(file.path) > 0)
      file.kind = kToolsOwnFile;
  }
  std::sort(walk.tree.files.begin(), walk.tree.files.end(), ByPath);
  std::stable_sort(walk.tree.problems.begin(), walk.tree.problems.end(),
                   [](const SiteProblem& a, const SiteProblem& b) { return a.path < b.path; });
  return walk.tree;
}

bool EndsWithSuffix(const std::string& name, const char* suffix) {
  const size_t length = strlen(suffix);
  return name.size() > length && name.compare(name.size() - length, length, suffix) == 0;
}

FILE* OpenSiteFile(const std::string& dir, const SiteFile& file, uint64_t* length,
                   std::string* problem) {
  return OpenSeenFile(JoinPath(dir, file.end), file.identity, length, problem);
}

std::string ReadSiteFile(const std::string& dir, const SiteFile& file, uint64_t limit,
                         const std::string& too_large, std::string* bytes) {
  uint64_t length = 0;
  std::string why;
  FILE* stream = OpenSiteFile(dir, file, &length, &why);
  if (stream == NULL)
    return why;
  if (length > limit) {
    why = too_large;
  } else {
    bytes->assign(static_cast<size_t>(length), '\0');
    if (fread(&(*bytes)[0], 1, bytes->size(), stream) != bytes->size() || fgetc(stream) != EOF)
      why = ferror(stream) ? std::string("cannot be read: ") + strerror(errno)
                           : "cannot be read: it changed while it was read";
  }
  fclose(stream);
  return why;
}

std::string UnreadableFileText(int error_number) {
  return std::string("cannot be read: ") +
         (error_number == EINVAL ? "not a regular file" : strerror(error_number));
}

std::string NotGzipCopyText(const std::string& page) {
  return "not a gzip stream, which the copy of " + page + " must be";
}

bool IsToolsCFile(const std::string& path) {
  FILE* stream = OpenForReading(path.c_str());
  if (stream == NULL)
    return false;
  const bool tools = BeginsWithToolsBanner(stream);
  fclose(stream);
  return tools;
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
    case kExcluded:
      return "excluded";
  }
  return NULL;
}

std::string LeftOutCounts(const unsigned long left_out[kExcluded + 1]) {
  std::string counts =
      Counted(left_out[kCopyBesideItsPage], "copy beside its page", "copies beside their page") +
      ", " + std::to_string(left_out[kHiddenName]) + " hidden, " +
      std::to_string(left_out[kToolsOwnFile]) + " the tools' own files";
  if (left_out[kNotRegularFile] > 0)
    counts += ", " + Counted(left_out[kNotRegularFile], "not a regular file", "not regular files");
  if (left_out[kLinkToDirectory] > 0)
    counts +=
        ", " + Counted(left_out[kLinkToDirectory], "link to a directory", "links to directories");
  return counts;
}
