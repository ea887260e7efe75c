// stage --links: the links of the site's pages checked as their files are
// written, before any is renamed, rewritten or minified, so that each
// problem stands at a line and column of the user's own file.  Every link
// must name a file the run stages, by its path below the site (after P), as
// verify --links checks an image's.
#ifndef NETWORK_TOOL_PAGEIMG_SITE_STAGE_LINKS_H_
#define NETWORK_TOOL_PAGEIMG_SITE_STAGE_LINKS_H_

#include <string>
#include <vector>

#include "pageimg/links/link_check.h"
#include "pageimg/site/stage_names.h"
#include "pageimg/site/stage_pages.h"

// The check's name, which begins each of its notes' lines.
extern const char kLinksCheck[];  // "LINKS"

// Checks the links of pages, the files the run stages from the site in dir,
// each read as the walk saw it (a lone copy's page out of it), with options
// (prefix standing for a leading '/'), and adds a note of each problem.
// Returns the check's summary line, "LINKS: N pages, N errors, N warnings".
std::string CheckStagedLinks(const std::string& dir, const std::vector<StagedPage>& pages,
                             const LinkOptions& options, std::vector<PageNote>* notes);

#endif  // NETWORK_TOOL_PAGEIMG_SITE_STAGE_LINKS_H_
