// The names pageimg extract gives the entries of an image: the file each is
// written to below DIR, its path kept, and the C file and array name of its
// record in pages.ref.  Every name is unique as the file systems and the
// compilers compare names, and is found in a few steps however many entries
// share a name, so that naming an image takes time linear in its entries.
#ifndef NETWORK_TOOL_PAGEIMG_EXTRACT_NAMES_H_
#define NETWORK_TOOL_PAGEIMG_EXTRACT_NAMES_H_

#include <functional>
#include <string>
#include <vector>

#include "image/page_image.h"

// The reference list extract writes into DIR.
extern const char kExtractListName[];  // "pages.ref"

// Returns why the entry name may not become a path below DIR, or NULL when it
// may: its parts, separated by '/', are neither empty nor "." or "..", and
// hold no backslash, no drive or stream colon and no device name.
const char* UnsafeEntryName(const char* name);

// What an entry gives pages.ref.
enum ListedAs {
  kListedCompiled,   // a record with a C file and an array
  kListedImageOnly,  // "-" for both: a page hp_file.h or a far array cannot take
  kLeftOutOfList,    // no record: no list word can hold the entry's name
};

struct EntryNames {
  std::string file;  // below DIR, its parts separated by '/'
  ListedAs listed;
  std::string c_file;  // in DIR itself, for a compiled record
  std::string array;
};

// Says whether the file path (below DIR, as EntryNames::file) is an input of
// the run, which no output may take.
typedef std::function<bool(const std::string& path)> IsRunInput;

// Says whether the name (of a C file in DIR) is taken by a file there that
// tool's run over pages.ref must not replace: any but one tool wrote.
typedef std::function<bool(const std::string& name)> IsUsersFile;

// Chooses the names of the entries (sound, each name safe), in table order.
// Files keep the entry's name, with control bytes, blanks and <>"|?* as '_',
// numbered (index-2.html) where an earlier file, a directory of a path, an
// input, pages.ref or one of tool's own files takes it, letter case aside.
// Every record is one tool's run plan takes: a page whose name hp_file.h
// cannot hold or that is larger than a far array is one of the image only;
// array names are identifiers the compilers take, unique with their length
// macros even upper-cased; C files are named after them, at most 19
// characters, unique among all names in DIR: the outputs, the inputs, and
// every file there already but those tool wrote (is_users_file).
std::vector<EntryNames> ChooseEntryNames(const std::vector<ImageEntry>& entries,
                                         const IsRunInput& is_input,
                                         const IsUsersFile& is_users_file);

#endif  // NETWORK_TOOL_PAGEIMG_EXTRACT_NAMES_H_
