// What pageimg stage makes of each page of a site: the bytes the firmware
// will serve, as one file of OUT.  Each page is read as the walk saw it and
// its references rewritten (in turn, one JavaScript parser for the run);
// then, side by side on the copy workers, minified where that makes its copy
// smaller, and given its gzip copy X.gz where the copy is smaller than the
// page: made, or the site's own copy of the page as it stands there.  A page
// that the run minifies or compresses is taken from OUT as the last run
// staged it, where the record there shows that run made it alike from the
// same bytes and OUT holds the bytes recorded.
#ifndef NETWORK_TOOL_PAGEIMG_SITE_STAGE_PAGES_H_
#define NETWORK_TOOL_PAGEIMG_SITE_STAGE_PAGES_H_

#include <set>
#include <string>
#include <vector>

#include "pageimg/command/status_line.h"
#include "pageimg/links/page_rewriter.h"
#include "pageimg/site/copy_workers.h"
#include "pageimg/site/made_from.h"
#include "pageimg/site/site_globs.h"
#include "pageimg/site/stage_names.h"
#include "pageimg/site/stage_output.h"

struct PageStaging {
  std::string dir;      // the site's directory, as given
  std::string out;      // OUT, as given, where the last run's record and files lie
  SiteRenames renames;  // every renamed file's page name
  bool minify;
  std::string minifier;
  std::vector<SiteGlob> minify_exclude;
  bool compress;                // every page's copy made, not only a changed page's
  CopyLevel level;              // of the copies, and of the sizes minify is judged by
  std::string image_only_hint;  // what names the option of pages of any size
};

// What staging said of a page, in the order it was found.
struct PageNote {
  std::string path;   // the site's file, below its directory
  std::string place;  // ":LINE:COLUMN", or ""
  std::string text;
  bool error;                // else a warning
  const char* check = NULL;  // the check whose finding it is ("LINKS"), which begins its line
};

struct StagedPageBytes {
  OutFile file;        // empty path where the page is not staged: an error says why
  bool compressed;     // file is the page's gzip copy
  MadeFrom made_from;  // of a page minified or compressed; empty from for another
  bool taken;          // from OUT, as the last run staged it, not made again
};

struct StagedPages {
  std::vector<StagedPageBytes> pages;  // by page
  std::vector<PageNote> notes;
  std::set<std::string> named;  // the site's files that a reference of a page names
  std::string no_modules;       // why JavaScript was not read, "" when it was or none was
  MadeFromEntries made_from;    // of each page minified or compressed, for OUT's record
};

// Stages every page of pages, in their order, showing on status how many
// are done.
void StagePages(const PageStaging& staging, const std::vector<StagedPage>& pages,
                StagedPages* staged, StatusLine* status);

#endif  // NETWORK_TOOL_PAGEIMG_SITE_STAGE_PAGES_H_
