// The references of any page a site holds, by the page's kind: HTML, SVG,
// CSS, JavaScript modules and web manifests, each read by a parser of its
// own, their places in the page's own bytes.  verify --links and the
// rewriter of stage both read pages through it.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_PAGE_REFERENCES_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_PAGE_REFERENCES_H_

#include <stddef.h>

#include <string>
#include <vector>

#include "pageimg/links/module_parser.h"
#include "pageimg/links/page_reference.h"

enum PageKind {
  kOtherPage,         // holds no references this reader finds
  kHtmlPage,          // .html, .htm
  kSvgImage,          // .svg
  kStyleSheet,        // .css
  kJavaScriptModule,  // .js, .mjs
  kWebManifest,       // .webmanifest, manifest.json
};

// The kind of the page named name (a path or a page name), by its end,
// letter case aside.
PageKind KindOfPage(const std::string& name);

struct FoundReferences {
  std::vector<PageReference> references;  // ordered by their first byte
  // Why the page, or a part of it, was not read ("" when it was), and at
  // which byte, where has_offset says there is one.  Its references are
  // then those of the parts that were read.
  std::string problem;
  size_t problem_offset;
  bool has_offset;
  bool javascript_unread;  // it holds JavaScript that no parser was there to read
};

// Finds the references of page, of the kind given.  JavaScript, in a module
// or in an HTML page's inline module scripts, is read by modules; where that
// is NULL it is left unread, and javascript_unread says so.
void FindPageReferences(const std::string& page, PageKind kind, ModuleParser* modules,
                        FoundReferences* found);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_PAGE_REFERENCES_H_
