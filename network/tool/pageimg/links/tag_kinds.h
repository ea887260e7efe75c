// What the HTML parser's tree construction does with an element of the HTML
// namespace, by its tag, as sets of tags: the tables of the parser's own
// rules (gumbo 0.10.1's, which differ from the standard's in places: <main>
// is not special, <menuitem> holds no content).
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_TAG_KINDS_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_TAG_KINDS_H_

#include <gumbo.h>

enum TagKind : unsigned {
  kSpecialTag = 1 << 0,          // ends the search of another element's end tag
  kFormattingTag = 1 << 1,       // kept in the list of formatting elements
  kScopeBoundary = 1 << 2,       // bounds an element's scope
  kClosesParagraph = 1 << 3,     // its start tag closes a <p> in button scope
  kBlockEnd = 1 << 4,            // its end tag closes it where it is in scope
  kImpliedEnd = 1 << 5,          // closed where the parser generates implied end tags
  kVoidTag = 1 << 6,             // inserted and closed at once
  kBreaksOutOfForeign = 1 << 7,  // in SVG or MathML, closes them
  kHeadTag = 1 << 8,             // read by the rules of <head> wherever it stands
};

// Whether the HTML element tag is of kind.
bool HasKind(GumboTag tag, TagKind kind);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_TAG_KINDS_H_
