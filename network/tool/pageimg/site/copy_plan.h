// Where compress puts each page's copy: beside the page or below the copies'
// directory, the directories on the way made, and what planning refuses so
// that no copy overwrites a page of the run or another page's copy.
#ifndef NETWORK_TOOL_PAGEIMG_SITE_COPY_PLAN_H_
#define NETWORK_TOOL_PAGEIMG_SITE_COPY_PLAN_H_

#include <stddef.h>
#include <stdint.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pageimg/site/made_from.h"
#include "pageimg/site/site_tree.h"

struct CopyPage {
  std::string path;     // as shown in the report
  std::string copy;     // where its copy goes
  std::string refusal;  // why it is not compressed, when planning refused it
  uint64_t size;        // as planning found it, to take the largest pages first
  size_t copy_name_at;  // where in copy its path below the copies' directory begins
  // The directory whose walk found it, and the file as the walk saw it, which
  // alone is read; walk_dir is empty for a page named by itself.
  std::string walk_dir;
  SiteFile walked;
  // The record of what the copies were made from that describes its copy:
  // where it lies, and the copy's entry there, once read.
  std::string record;
  const MadeFrom* recorded;
};

// The page at path and where its copy goes: beside it, or in the copies'
// directory under name (its path below the directory it was found in, or its
// last component when named itself).
CopyPage CopyPageAt(const std::string& path, const std::string& name,
                    const std::string& copies_dir);

// Plans a copy for every page found: a page named twice is taken once, and a
// page whose copy would be another page of the run or the copy of another page
// is refused, so that no output overwrites an input or another output.  A copy
// whose name is a link to another page replaces the link, and is not refused.
// Below the copies' directory, the directories of each copy are made.
std::vector<CopyPage> PlanCopies(const std::vector<CopyPage>& found, const std::string& copies_dir);

// The files that names of pages are, links not followed: what an output
// written beside the copies must not be.
typedef std::set<std::pair<uint64_t, uint64_t>> PageNames;

// Adds the file the name path is, a link not followed, to *names.
void AddPageName(const std::string& path, PageNames* names);

// True when the name path is one of names, a link not followed.
bool IsPageName(const PageNames& names, const std::string& path);

// Removes the temporaries a killed run left beside the copies this run
// writes, as tool removes its own: never one a live run holds, nor a page of
// this run, whatever its name.
void RemoveCopiesLeftovers(const std::vector<CopyPage>& pages);

#endif  // NETWORK_TOOL_PAGEIMG_SITE_COPY_PLAN_H_
