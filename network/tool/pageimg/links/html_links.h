// The links of an HTML page, read with an HTML5 parser as a browser reads
// the page: the URLs of href, src, srcset, poster, action, <object data> and
// <meta http-equiv="refresh">, and those of the style sheets in <style> and
// in style attributes.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_HTML_LINKS_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_HTML_LINKS_H_

#include <string>
#include <vector>

#include "pageimg/links/css_links.h"

// Returns the links of the page html, ordered by their offset in it, each
// once.  A URL is the attribute's value with character references resolved;
// its offset is that of its first byte in html.  Where the value holds a
// reference this reader does not resolve alike (a named one other than
// &amp; &lt; &gt; &quot; &apos; &nbsp;) before the URL, the offset is that
// of the value's first byte.
std::vector<PageLink> FindHtmlLinks(const std::string& html);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_HTML_LINKS_H_
