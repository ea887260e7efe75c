// A site's tree: every file below a directory, in one order whatever the file
// system keeps, each either taken as a page or left out with its reason, so
// that the commands that take a whole site (compress, ref) leave out the same
// files and drop none in silence.
//
// The order is the byte order of the whole relative names, '/'-joined, so
// "a.html" comes before "a/b".  Left out are: X.gz beside its X (a copy);
// hidden files and directories (a name beginning with "."; a hidden directory
// is left out as one entry, its files not looked at) unless asked for; what
// the caller's globs match (a directory likewise one entry); the tools' own
// files (tool's, pagepak's, the temporaries, the record of what copies were
// made from, hidden as it is), every *.ref list and
// the C files any list in the tree names, and the list a caller names with
// the C files it names, wherever it lies (so that the C files a run over the
// list wrote are never taken as pages by the next walk), and every *.c file
// that begins with the banner of tool's C files, which a list may no longer
// name; a file
// that is not a regular one (a device, a pipe, a socket); and a link to a
// directory.
//
// A symbolic link that ends inside the directory at a file is taken as that
// file under the link's own name.  A link to a directory inside it is left
// out, never walked: its files are walked under their own names already, and
// no chain of links can loop.  A link that ends outside the directory, loops,
// or ends at nothing is a problem, as is a directory that cannot be listed,
// an entry whose type cannot be read (below a directory the user may list
// but not search, or past the system's longest path) or a list in the tree
// that cannot be read; the caller's list is read only when it is a regular
// file, and a problem with it is told apart, for the caller to name by the
// name it gave.  Whether a taken file can be read is for its reader to find,
// through OpenSiteFile: a file is read only as the walk saw it, so that
// nothing put in its place while a command works through the tree is read
// in its stead.
//
// Every name is one the programs open the file by: on Windows in the ANSI
// code page, as tool and pagepak take names.  An entry whose name that code
// page cannot hold is a problem, named with a '?' for each such character,
// unless it is left out (hidden or excluded): no file is taken under another
// file's name, or under one that opens nothing.
#ifndef NETWORK_TOOL_PAGEIMG_SITE_SITE_TREE_H_
#define NETWORK_TOOL_PAGEIMG_SITE_SITE_TREE_H_

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "io/file_identity.h"
#include "pageimg/site/site_globs.h"

// What a gzip copy's name adds to its page's: X.gz is X's copy.
extern const char kCopySuffix[];  // ".gz"
// What a reference list's name ends with.
extern const char kListSuffix[];  // ".ref"
// Why a path that no name of the programs opens is not taken, behind the
// path with its '?'.
extern const char kNameBeyondCodePageText[];

// True when name ends with suffix and holds more than it: "x.gz", not ".gz".
bool EndsWithSuffix(const std::string& name, const char* suffix);

enum SiteFileKind {
  kSitePage,           // taken
  kCopyBesideItsPage,  // X.gz, and X beside it
  kLoneCopy,           // X.gz without X, when copies are no pages
  kHiddenName,         // a name beginning with "."
  kToolsOwnFile,       // a tool's output or temporary, a list, a list's C file
  kNotRegularFile,     // a device, a pipe or a socket
  kLinkToDirectory,
  kExcluded,  // matched by a glob the caller leaves out, or in a directory it matched
};

// One a caller holds for no file (stage's copy beside a page that has none)
// is a whole value all the same, which may be copied.
struct SiteFile {
  std::string path;  // relative to the directory, '/'-joined; a directory's ends with '/'
  SiteFileKind kind = kSitePage;
  // Where its bytes lie: path itself, or the file a link there ends at,
  // relative to the directory; and that file as the walk saw it.
  std::string end;
  FileIdentity identity = {0, 0};
};

struct SiteProblem {
  std::string path;  // relative, as in SiteFile
  std::string message;
};

struct SiteTreeOptions {
  bool hidden = false;           // take hidden files and directories too
  bool copies_are_pages = true;  // false: X.gz without X is left out as a copy
  std::string list;              // a list to leave out with its C files, or empty
  // Files and directories to leave out by their paths; an excluded
  // directory is one entry, its files not looked at.
  std::vector<SiteGlob> exclude;
};

struct SiteTree {
  std::vector<SiteFile> files;  // in byte order of their paths
  // Every directory walked, '/' at its end, the directory itself as "", in
  // the order walked: where a file added or removed shows.
  std::vector<std::string> directories;
  std::vector<SiteProblem> problems;  // in the same order
  std::string list_problem;           // why the caller's list cannot be read, or ""
};

// Walks the tree below dir, which must be a directory, as options say.  Takes
// time linear in the number of entries below it (with their sort).
SiteTree WalkSiteTree(const std::string& dir, const SiteTreeOptions& options);

// Opens file, which the walk of dir found, for reading: the very file the
// walk saw (the same device and inode, on Windows volume and file index), at
// its end, and never through a link put at that name since.  Sets *length.
// Returns NULL, with *problem set to why ("cannot be read: ..."), when it
// cannot.
FILE* OpenSiteFile(const std::string& dir, const SiteFile& file, uint64_t* length,
                   std::string* problem);

// Reads file, which the walk of dir found, whole into *bytes, as
// OpenSiteFile opens it, when it holds at most limit bytes.  Returns "", or
// why not: too_large for a longer file, "cannot be read: ..." otherwise.
std::string ReadSiteFile(const std::string& dir, const SiteFile& file, uint64_t limit,
                         const std::string& too_large, std::string* bytes);

// Why a file whose open failed with error_number cannot be read, in the words
// of every reader of a site's files: "cannot be read: not a regular file"
// for a pipe or a device, the system's words otherwise.
std::string UnreadableFileText(int error_number);

// Why a file taken for page's gzip copy is none: "not a gzip stream, which
// the copy of PAGE must be".
std::string NotGzipCopyText(const std::string& page);

// True when the file at path begins with the banner of the C files tool
// writes: one tool may write again, though no list names it now.
bool IsToolsCFile(const std::string& path);

// Why a file of kind is left out, for a listing of what was: "a copy beside
// its page" and the like.  NULL for kSitePage.
const char* LeftOutReason(SiteFileKind kind);

// The part of a summary line that counts what a walk left out, by kind:
// "N copies beside their page, N hidden, N the tools' own files", then the
// kinds a site seldom holds (files that are not regular, links to
// directories) where there are any.
std::string LeftOutCounts(const unsigned long left_out[kExcluded + 1]);

#endif  // NETWORK_TOOL_PAGEIMG_SITE_SITE_TREE_H_
