// The dependency file of a build step that takes a site's whole tree: every
// directory walked and every file taken (each page, and each copy beside its
// page), so that a file added, changed or removed makes the build run the
// step again.  Each prerequisite also has an empty rule of its own, as GCC's
// -MP writes them, so that Make takes one that is gone as out of date instead
// of stopping at it, as Ninja does.  Names are written by the rule of
// io/depfile_word.h, which GNU Make and Ninja both read back.
#ifndef NETWORK_TOOL_PAGEIMG_SITE_SITE_DEPS_H_
#define NETWORK_TOOL_PAGEIMG_SITE_SITE_DEPS_H_

#include <string>
#include <vector>

#include "pageimg/site/site_tree.h"

struct DepsRefusal {
  std::string path;  // below the site, as walked
  std::string why;   // "a dependency file cannot carry ';'"
};

// The text of the dependency file of target over the tree walked below dir,
// each prerequisite named as dir joined with its path.  The names no
// dependency file can carry are added to refused, and left out of the text.
std::string SiteDepsText(const std::string& target, const std::string& dir, const SiteTree& tree,
                         std::vector<DepsRefusal>* refused);

#endif  // NETWORK_TOOL_PAGEIMG_SITE_SITE_DEPS_H_
