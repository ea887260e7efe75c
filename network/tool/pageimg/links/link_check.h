// The check of links: every local link of the pages (HTML, SVG, CSS,
// JavaScript modules and web manifests, as page_references.h reads them) of
// an image (verify --links) or of a site as its files are written (stage
// --links) must name one of its files.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_LINK_CHECK_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_LINK_CHECK_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "image/image_check.h"

// The most bytes of one page, as stored or decompressed, whose links are
// checked: a page beyond it is reported instead.
const size_t kMaxLinkedPageSize = 64 * 1024 * 1024;

struct LinkOptions {
  std::string prefix;              // what a URL's leading '/' stands for
  std::vector<std::string> allow;  // globs of names the firmware serves itself
  bool unlinked = false;           // also warn of each entry no page links to
};

// The files whose pages' links are checked, as an image or a site holds
// them: each by its index, with its name and (for a page) its bytes, and
// whether a file of a name is among them.
struct LinkedFiles {
  void* context;
  uint32_t count;
  // Sets *name to file index's.  Returns false, after reporting why (the
  // files can be read no further), when it cannot.
  bool (*name_of)(void* context, uint32_t index, std::string* name, ProblemReporter* reporter);
  // Sets *page to the bytes of file index, whose name was just asked for, as
  // a browser reads them.  Returns false after reporting why it cannot.
  bool (*read)(void* context, uint32_t index, std::string* page, ProblemReporter* reporter);
  bool (*has)(void* context, const std::string& name);
};

// Reports, at the page's line and column, each link of a page of files that
// names no file ("link to 'x' names no file" in words of noun, "entry" for
// an image) or leads above the root ("link to 'x' leads outside the root"),
// each problem's entry the page's index.  A link whose name matches an allow
// glob (fnmatch(3) without flags: '*' matches '/' too) is not looked up; one
// that names a directory (it ends in '/') is met by the directory's
// index.html or index.htm.  A page, or a part of it, that cannot be read is
// a warning ("links not checked: ..."), as is JavaScript where no parser can
// be started.  With unlinked, each file that no link names, but the index
// page of the root, is a warning "no page links to it".  Stops when the
// reporter has.
void CheckLinks(const LinkedFiles& files, const char* noun, const LinkOptions& options,
                ProblemReporter* reporter);

// Sets *page to the page of bytes (which it takes), a file stored as the
// gzip copy of its page where gzip (both flags set): decompressed where it
// begins as gzip, as what it is otherwise.  Returns false, *problem the
// error to report ("links not checked: ..."), when it cannot be read so.
bool ReadLinkedPage(std::string* bytes, bool gzip, std::string* page, const char** problem);

// CheckLinks of the entries of an image, after CheckImageWalkEnd over a
// sound one: a gzip entry (both flags set and the gzip magic at its start)
// is read decompressed.
void CheckImageLinks(ImageWalk* walk, const LinkOptions& options, ProblemReporter* reporter);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_LINK_CHECK_H_
