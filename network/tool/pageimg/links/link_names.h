// Which entry a link of a page asks for: the URL resolved against the page's
// own name, as a browser resolves it and asks the server for it.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_LINK_NAMES_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_LINK_NAMES_H_

#include <string>

enum LinkTarget {
  kLinkNotLocal,     // a scheme (http:, data:, mailto:...), a host, or the page itself
  kLinkToName,       // a name in the image
  kLinkOutsideRoot,  // "..." past the top of the names
};

// Resolves url, found in the page named page, to the entry name it asks for.
// ASCII white space around it, and tabs and line ends in it, are dropped
// (as browsers do), '\' counts as '/', "?query" and "#fragment" are dropped,
// the path is split at '/' and each segment's %XX decoded ("%2F" is a byte
// of its segment, as a browser leaves it), and "." and ".." segments are
// taken out.  A leading '/' stands for prefix: the names begin with it as
// the site's root, and the page's own name is taken below it when it begins
// with prefix.  A name that is empty or ends in '/' is a directory.  Returns kLinkToName with *name
// set, or why there is none.
LinkTarget ResolveLink(const std::string& page, const std::string& url, const std::string& prefix,
                       std::string* name);

// Whether a JavaScript module specifier is a URL: one that begins "/", "./"
// or "../", or with a scheme.  Others ("vue") are bare names, which only an
// import map gives a URL.
bool IsUrlSpecifier(const std::string& specifier);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_LINK_NAMES_H_
