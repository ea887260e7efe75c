// A reference a page makes to another file: the URL as a browser reads it,
// and the bytes of the page that write it, so that the check can point at it
// and the rewriter can put another URL in its place.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_PAGE_REFERENCE_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_PAGE_REFERENCE_H_

#include <stddef.h>

#include <string>
#include <vector>

// How the bytes of a reference are written in its page: what escapes a URL
// put in their place must take.
enum ReferenceSyntax {
  kHtmlAttributeSyntax,   // an attribute's value: character references
  kCssSyntax,             // a style sheet's string or url(): backslash escapes
  kCssInAttributeSyntax,  // a style attribute's: CSS escapes, then character references
  kJavaScriptSyntax,      // a string literal: backslash escapes
  kJsonSyntax,            // a JSON string: backslash escapes
};

struct PageReference {
  std::string url;  // its escapes and character references resolved
  // page[start, end) are the bytes that write url, the first of them also
  // where a message points.  Where they cannot be told apart within their
  // attribute (a character reference this reader does not decode comes
  // first, or a refresh's URL follows its time with nothing between), start
  // and end span the whole value and exact is false.
  size_t start;
  size_t end;
  bool exact;
  ReferenceSyntax syntax;
  bool is_base;  // <base href>: what the page's other references resolve against
};

// Appends reference to references unless its URL is empty, which names the
// page itself and is no reference to another file.
void AddReference(const PageReference& reference, std::vector<PageReference>* references);

// Orders references by their first byte and drops those found twice (the HTML
// parser copies an element that it reopens, with its attributes).
void SortReferences(std::vector<PageReference>* references);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_PAGE_REFERENCE_H_
