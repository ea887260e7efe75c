// The rewriter of stage: a page of a site whose files were given new page
// names, with every reference to a renamed file put in the new name's terms,
// and every relative reference of a page that itself moved re-aimed at the
// file it named before.  Every byte outside the rewritten references stays.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_PAGE_REWRITER_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_PAGE_REWRITER_H_

#include <map>
#include <set>
#include <string>

#include "pageimg/links/module_parser.h"

struct SiteRenames {
  // P: what every page name begins with, and what a URL's leading '/'
  // stands for.
  std::string prefix;
  // Each renamed file's path in the site (below its directory, "a/b.js") and
  // its new page name (P first).  A file not here keeps P and its path.
  std::map<std::string, std::string> page_names;
};

struct RewrittenPage {
  std::string bytes;  // the page as it is to be served
  // The paths in the site of the files its references name, found as
  // verify --links resolves them (a directory's as its index.html, or its
  // index.htm where only that is renamed), whether renamed or not.
  std::set<std::string> named;
  // Why the page, or a part of it, was left as it stood ("" when nothing
  // was), and where (line and column from 1, 0 for none): a page that cannot
  // be parsed, or a reference that cannot be rewritten.
  std::string problem;
  unsigned long line;
  unsigned long column;
  // It holds JavaScript whose references were left as they stood, for want
  // of a parser (modules NULL).
  bool javascript_left;
};

// Rewrites the page at path (its path in the site) whose bytes are page, of
// the kind its name says (KindOfPage), into *rewritten.  A reference keeps
// its form: a relative one stays relative from the page's new place, one
// beginning with '/' stays so (below P), a query and a fragment stay; an HTML
// page's references resolve against its <base href>.  New URLs are written
// with %XX for every byte but letters, digits and -._~/!$*+;=:@ (a comma
// would end a srcset's candidate).  modules
// reads JavaScript; NULL leaves it as it is.
void RewritePage(const SiteRenames& renames, const std::string& path, const std::string& page,
                 ModuleParser* modules, RewrittenPage* rewritten);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_PAGE_REWRITER_H_
