// The page of pageimg size --html: one self-contained HTML file, which a
// browser opens from the disk and which fetches nothing, no file and no
// script: a treemap of the image (inline SVG) by directory and entry, each
// entry coloured by its type, and the tables of the text report.
#ifndef NETWORK_TOOL_PAGEIMG_SIZE_PAGE_H_
#define NETWORK_TOOL_PAGEIMG_SIZE_PAGE_H_

#include <stddef.h>

#include <string>
#include <vector>

#include "image/page_image.h"
#include "pageimg/size_report.h"

struct SizePage {
  std::string image;  // as given
  const std::vector<ImageEntry>* entries;
  const SizeReport* report;
  std::vector<std::string> summary;   // the report's first lines, as the text has them
  std::vector<std::string> problems;  // the budgets passed, each a line
  size_t top;                         // the largest entries the table shows; 0 for all
};

// The whole page.
std::string SizePageHtml(const SizePage& page);

#endif  // NETWORK_TOOL_PAGEIMG_SIZE_PAGE_H_
