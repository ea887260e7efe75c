// verify --links: every local link of the image's pages (HTML, SVG, CSS,
// JavaScript modules and web manifests, as page_references.h reads them) must
// name an entry of the image.  A gzip entry (both flags set and the gzip magic
// at its start) is read decompressed.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_LINK_CHECK_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_LINK_CHECK_H_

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

// After CheckImageWalkEnd over a sound image: reports, at the page's line and
// column, each link that names no entry ("link to 'x' names no entry") or
// leads above the root ("link to 'x' leads outside the root").  A link whose
// name matches an allow glob (fnmatch(3) without flags: '*' matches '/' too)
// is not looked up; one that names a directory (it ends in '/') is met by the
// directory's index.html or index.htm.  A page, or a part of it, that cannot
// be read is a warning ("links not checked: ..."), as is JavaScript where no
// parser can be started.  With unlinked, each entry that no link names, but
// the index page of the root, is a warning "no page links to it".  Stops
// when the reporter has.
void CheckImageLinks(ImageWalk* walk, const LinkOptions& options, ProblemReporter* reporter);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_LINK_CHECK_H_
