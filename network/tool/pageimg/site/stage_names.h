// The page names pageimg stage gives a site's pages, and where each page
// goes in OUT: a path whose page name fits the image's field keeps it (the
// prefix and the path) and its place; with short names, any other gets its
// short name (page_names.h) and goes to OUT's top under it, unless a keep
// glob keeps its name, which is then an error as it is without short names.
// Each error names the page's own path below the site and the option that
// would mend it.
#ifndef NETWORK_TOOL_PAGEIMG_SITE_STAGE_NAMES_H_
#define NETWORK_TOOL_PAGEIMG_SITE_STAGE_NAMES_H_

#include <string>
#include <vector>

#include "pageimg/site/site_globs.h"
#include "pageimg/site/site_tree.h"

// The lists stage writes at OUT's top beside the pages, whose names no
// page's may take.
extern const char kStageListName[];   // "pages.ref", for tool run in OUT
extern const char kStageNamesName[];  // "names.json", each renamed path's page name

struct StageNaming {
  std::string prefix;  // P, before every page name
  bool short_names;
  std::vector<SiteGlob> keep;        // paths that keep their names, fitting or not
  std::vector<SiteGlob> image_only;  // pages of the image only
  bool build_keywords;               // hints name the build's keywords, not the flags
};

struct StagedPage {
  SiteFile walked;        // the page, or its lone copy X.gz
  SiteFile copy;          // the copy X.gz beside the page, where copy_beside
  std::string path;       // the page's path below the site, which it is named by
  std::string page_name;  // P and path, or P and its short name
  std::string out_path;   // below OUT: the page name without P ("!...js" for a short one)
  bool renamed;
  bool lone_copy;    // file is X.gz, without X beside it
  bool copy_beside;  // the site holds X.gz beside the page
  bool image_only;
};

struct StageProblem {
  std::string path;  // below the site
  std::string text;
};

// The names of the pages of tree, in its order.  Problems are added to
// problems, each page with one left out of the result.
std::vector<StagedPage> NameStagedPages(const SiteTree& tree, const StageNaming& naming,
                                        std::vector<StageProblem>* problems);

// The hint's form of an option: the flag ("--short-names"), or with
// build_keywords the build's keyword ("SHORT_NAMES").
std::string OptionHint(const StageNaming& naming, const char* flag);

#endif  // NETWORK_TOOL_PAGEIMG_SITE_STAGE_NAMES_H_
