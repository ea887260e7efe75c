// The page names a site's files get in an image: the prefix and the path
// below the site's directory, or, for a path too long for the image's field,
// a short name made from the path alone.
//
// A short name is the prefix, kShortNameMark, then a hash of the path in
// base 32 ([0-9a-v]), then the path's extension (from the last '.' of its
// last part, unless that part begins with it): "/!0f3k9q2m1vb8.js".  The hash
// takes every character that the prefix and the extension leave of the
// field, at least kShortHashShortest, so that the same path always gets the
// same name on every run and machine, whatever else the site holds.  No path
// kept as it is may begin with kShortNameMark, so that no short name is
// ever a kept page's.  The hash is part of what users keep: it never changes.
#ifndef NETWORK_TOOL_PAGEIMG_SITE_PAGE_NAMES_H_
#define NETWORK_TOOL_PAGEIMG_SITE_PAGE_NAMES_H_

#include <stddef.h>

#include <string>

// What every short name begins with, after the prefix.
const char kShortNameMark = '!';

// The fewest characters of hash a short name takes: 40 bits.
const size_t kShortHashShortest = 8;

// Why word cannot be a word of a reference list ("white space, which ends a
// word of a reference list"), or NULL.
const char* ListWordProblem(const std::string& word);

// "page name is N characters; an image entry holds 19" for a page name of
// length characters.
std::string PageNameTooLongText(size_t length);

// The extension of path, with its '.', or "".
std::string PathExtension(const std::string& path);

// Puts into *name the short page name of path after prefix and returns "",
// or returns why there is none: the prefix and the extension leave fewer
// than kShortHashShortest characters for the hash.
std::string ShortPageName(const std::string& prefix, const std::string& path, std::string* name);

#endif  // NETWORK_TOOL_PAGEIMG_SITE_PAGE_NAMES_H_
