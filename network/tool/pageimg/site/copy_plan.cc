#include "pageimg/site/copy_plan.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <tuple>

#include "io/file_identity.h"
#include "io/path.h"
#include "io/replacement.h"

namespace {

typedef std::pair<uint64_t, uint64_t> IdentityKey;

IdentityKey KeyOf(const FileIdentity& identity) {
  return IdentityKey(identity.volume, identity.index);
}

// The identity of the name path itself, a symbolic link not followed.
bool IdentifyName(const std::string& path, IdentityKey* key) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0)
    return false;
  *key = IdentityKey(static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino));
  return true;
}

// Makes the directories of page's copy below the copies' directory that are
// missing, each looked at once a run (made holds those that are there).
// Returns "", or why the copy cannot go there: a directory that cannot be
// made, or a name on its way that is a link or no directory, which the copy
// would be written through or cannot pass.
std::string MakeCopyDirectories(const CopyPage& page, std::set<std::string>* made) {
  for (size_t at = page.copy.find('/', page.copy_name_at); at != std::string::npos;
       at = page.copy.find('/', at + 1)) {
    const std::string directory = page.copy.substr(0, at);
    if (made->count(directory) > 0)
      continue;
    struct stat info;
    if (lstat(directory.c_str(), &info) != 0) {
      if (errno != ENOENT || (mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST))
        return "not compressed: its copy's directory " + directory +
               " cannot be made: " + strerror(errno);
      if (lstat(directory.c_str(), &info) != 0)
        return "not compressed: its copy's directory " + directory +
               " cannot be made: " + strerror(errno);
    }
    if (S_ISLNK(info.st_mode))
      return "not compressed: its copy's directory " + directory + " is a symbolic link";
    if (!S_ISDIR(info.st_mode))
      return "not compressed: its copy's directory " + directory + " is not a directory";
    made->insert(directory);
  }
  return "";
}

// True when the file at path is a page of the run, whose identities context
// holds.
bool IsPageOfRun(const char* path, const void* context) {
  FileIdentity identity;
  return IdentifyFile(path, &identity) &&
         static_cast<const std::set<IdentityKey>*>(context)->count(KeyOf(identity)) > 0;
}

}  // namespace

CopyPage CopyPageAt(const std::string& path, const std::string& name,
                    const std::string& copies_dir) {
  const std::string copy =
      copies_dir.empty() ? path + kCopySuffix : JoinPath(copies_dir, name + kCopySuffix);
  const size_t copy_name_at = copy.size() - name.size() - strlen(kCopySuffix);
  return CopyPage{
      path,         copy, "",         0,
      copy_name_at, "",   SiteFile(), copy.substr(0, copy_name_at) + kMadeFromRecordName,
      NULL};
}

std::vector<CopyPage> PlanCopies(const std::vector<CopyPage>& found,
                                 const std::string& copies_dir) {
  std::vector<CopyPage> pages;
  std::set<IdentityKey> page_files;
  PageNames page_names;
  std::set<std::string> made_directories;
  // A copy's place: its directory, as a file, and its name there.
  std::set<std::tuple<uint64_t, uint64_t, std::string>> copy_places;
  for (const CopyPage& found_page : found) {
    FileIdentity identity;
    if (IdentifyFile(found_page.path.c_str(), &identity) &&
        !page_files.insert(KeyOf(identity)).second)
      continue;
    CopyPage page = found_page;
    AddPageName(page.path, &page_names);
    struct stat info;
    if (stat(page.path.c_str(), &info) == 0)
      page.size = static_cast<uint64_t>(info.st_size);
    if (!copies_dir.empty())
      page.refusal = MakeCopyDirectories(page, &made_directories);
    const size_t directory_length = DirectoryPrefixLength(page.copy.c_str());
    const std::string directory =
        directory_length == 0 ? "." : page.copy.substr(0, directory_length);
    FileIdentity place;
    if (page.refusal.empty() && IdentifyFile(directory.c_str(), &place)) {
      auto key = std::make_tuple(place.volume, place.index, page.copy.substr(directory_length));
      if (!copy_places.insert(key).second)
        page.refusal = "not compressed: its copy " + page.copy + " is another page's copy too";
    }
    pages.push_back(page);
  }
  for (CopyPage& page : pages) {
    if (page.refusal.empty() && IsPageName(page_names, page.copy))
      page.refusal = "not compressed: its copy " + page.copy + " is a page of this run";
  }
  return pages;
}

void AddPageName(const std::string& path, PageNames* names) {
  IdentityKey name;
  if (IdentifyName(path, &name))
    names->insert(name);
}

bool IsPageName(const PageNames& names, const std::string& path) {
  IdentityKey name;
  return IdentifyName(path, &name) && names.count(name) > 0;
}

void RemoveCopiesLeftovers(const std::vector<CopyPage>& pages) {
  std::set<IdentityKey> page_files;
  std::vector<const char*> copies;
  for (const CopyPage& page : pages) {
    FileIdentity identity;
    if (IdentifyFile(page.path.c_str(), &identity))
      page_files.insert(KeyOf(identity));
    if (page.refusal.empty())
      copies.push_back(page.copy.c_str());
  }
  RemoveLeftoverReplacements(copies.data(), copies.size(), IsPageOfRun, &page_files);
}
