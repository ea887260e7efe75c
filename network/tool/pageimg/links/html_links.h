// The references of an HTML page or an SVG image, read with an HTML5 parser
// as a browser reads the page: the URLs of href (xlink:href too), src,
// srcset, imagesrcset, poster, action, formaction, manifest, icon, <object
// data> and <meta http-equiv="refresh">, and those of the style sheets in
// <style>, in style attributes and in SVG's presentation attributes.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_HTML_LINKS_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_HTML_LINKS_H_

#include <stddef.h>

#include <string>
#include <vector>

#include "pageimg/links/page_reference.h"

// The text of an inline <script type="module"> or <script type="importmap">:
// html[start, end), the page's own bytes.
struct PageScript {
  size_t start;
  size_t end;
  bool import_map;
};

// Appends the references of the page html, ordered by their first byte, each
// once, and the inline module scripts and import maps, whose references are
// JavaScript's and JSON's, in the order they stand.  A URL is the attribute's
// value with character references resolved.  Returns false, with *problem
// set and nothing appended, for a page that is not parsed: one beyond the
// bounds of tag_scan.h, or whose parse would take more than 8 times its size
// and 64 MiB of memory.
bool FindHtmlReferences(const std::string& html, std::vector<PageReference>* references,
                        std::vector<PageScript>* scripts, std::string* problem);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_HTML_LINKS_H_
