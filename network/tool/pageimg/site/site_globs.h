// The globs that choose files of a site by their path below its directory,
// as .gitignore reads them: '*' and '?' match within one part of the path,
// '[...]' one byte of a set ("[!...]" or "[^...]" outside it), a backslash
// takes the byte after it as it is, and "**" as a whole part matches any
// number of parts ("**/x", "a/**/x", "a/**").  A glob without a '/' but at
// its end matches a file's or a directory's name at any depth; one with a
// '/' before its end is anchored at the site's directory (a leading '/' only
// anchors it).  A glob ending in '/' matches directories only.  A glob that
// matches a directory takes every file below it.
#ifndef NETWORK_TOOL_PAGEIMG_SITE_SITE_GLOBS_H_
#define NETWORK_TOOL_PAGEIMG_SITE_SITE_GLOBS_H_

#include <string>
#include <vector>

struct SiteGlob {
  std::string text;                // as given, for messages
  std::vector<std::string> parts;  // the parts between '/', "**" among them
  bool anchored;                   // matched from the site's directory, not at any depth
  bool directories_only;
};

// Reads text into *glob.  Returns "", or why it is no glob this reader takes:
// an empty one, or a leading '!' (gitignore's negation, which no option here
// has: each glob only adds files).
std::string ReadSiteGlob(const std::string& text, SiteGlob* glob);

// True when glob matches the file at path ('/'-joined, below the site's
// directory) or one of the directories it lies in.
bool GlobMatchesFile(const SiteGlob& glob, const std::string& path);

// True when glob matches the directory at path (no '/' at its end) or one of
// the directories it lies in.
bool GlobMatchesDirectory(const SiteGlob& glob, const std::string& path);

// True when a glob of globs matches the file at path, or with directory the
// directory at path.
bool AnyGlobMatches(const std::vector<SiteGlob>& globs, const std::string& path, bool directory);

#endif  // NETWORK_TOOL_PAGEIMG_SITE_SITE_GLOBS_H_
