// The scan of an HTML page's tags before it is parsed: how deep its elements
// may nest in the parser's tree and how many attributes one element has.
// The HTML parser has no bound of its own: a page nested a million deep
// makes it take time quadratic in the depth, and its tree takes memory that
// its recursive free overflows the stack with.  A page beyond the bounds,
// which no real page reaches, is not parsed.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_TAG_SCAN_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_TAG_SCAN_H_

#include <stddef.h>

#include <string>

const size_t kMaxNesting = 512;
const size_t kMaxAttributes = 4096;

struct TagScan {
  // The most elements the parser may hold open at once: at least as many as
  // it does, for it counts every element the parser may keep (a formatting
  // element it may open again, an end tag it may ignore).
  size_t depth;
  size_t attributes;  // the most attributes of one tag, twice-named ones too
  bool parser_fails;  // the parser would abort on it
};

// Scans the page html, in time linear in its size.
TagScan ScanTags(const std::string& html);

// Why a page so scanned is not parsed ("nested 1000000 deep", "5000
// attributes on one element"), or "" where it is within the bounds.
std::string NestingProblem(const TagScan& scan);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_TAG_SCAN_H_
