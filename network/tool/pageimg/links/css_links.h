// The references of a style sheet: every url(...), every @import "x" and the
// images of image-set(), found by CSS's own tokenizing rules, so that a url(
// inside a comment or a string, or a word that only ends in "url", is none.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_CSS_LINKS_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_CSS_LINKS_H_

#include <string>
#include <vector>

#include "pageimg/links/page_reference.h"

// Appends the references of the style sheet css, in the order they stand,
// their places offsets in css: the URL of each url(x), url("x") and
// url('x'), of each @import "x", and each string among the arguments of
// image-set() and -webkit-image-set().  Empty URLs and malformed url(...)
// tokens, which a browser drops, are left out.
void FindCssReferences(const std::string& css, std::vector<PageReference>* references);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_CSS_LINKS_H_
