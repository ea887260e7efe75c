// The links of a style sheet: every url(...) and every @import "x", found by
// CSS's own tokenizing rules, so that a url( inside a comment or a string, or
// a word that only ends in "url", is no link.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_CSS_LINKS_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_CSS_LINKS_H_

#include <stddef.h>

#include <string>
#include <vector>

// A URL a page names, its escapes resolved, and the offset of its own first
// byte (inside the quotes, if any) in the text it was found in.
struct PageLink {
  std::string url;
  size_t offset;
};

// Appends the links of the style sheet css, in the order they stand: the URL
// of each url(x), url("x") and url('x'), and of each @import "x".  Empty URLs
// and malformed url(...) tokens, which a browser drops, are left out.
void FindCssLinks(const std::string& css, std::vector<PageLink>* links);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_CSS_LINKS_H_
