#include "pageimg/site/site_globs.h"

#include <stddef.h>

namespace {

const char kAnyParts[] = "**";

// Matches the set that begins at pattern[at] ('[') against c.  Returns the
// index just past its ']' with *matched set, or at itself when no ']' ends
// it (the '[' is then a byte like any other).
size_t MatchSet(const std::string& pattern, size_t at, unsigned char c, bool* matched) {
  size_t i = at + 1;
  const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated)
    ++i;
  bool found = false;
  for (size_t first = i; i < pattern.size() && (pattern[i] != ']' || i == first); ++i) {
    unsigned char low = static_cast<unsigned char>(pattern[i]);
    if (low == '\\' && i + 1 < pattern.size())
      low = static_cast<unsigned char>(pattern[++i]);
    unsigned char high = low;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      i += 2;
      high = static_cast<unsigned char>(pattern[i]);
      if (high == '\\' && i + 1 < pattern.size())
        high = static_cast<unsigned char>(pattern[++i]);
    }
    if (c >= low && c <= high)
      found = true;
  }
  if (i >= pattern.size())
    return at;
  *matched = found != negated;
  return i + 1;
}

// True when pattern, a glob of one part, matches all of name.
bool PartMatches(const std::string& pattern, const std::string& name) {
  size_t p = 0;
  size_t n = 0;
  // Where to go on from when what follows the last '*' failed: that '*' then
  // takes one more byte.
  size_t star = std::string::npos;
  size_t star_name = 0;
  while (n < name.size()) {
    bool advanced = false;
    if (p < pattern.size()) {
      const char c = pattern[p];
      if (c == '*') {
        while (p < pattern.size() && pattern[p] == '*')
          ++p;
        star = p;
        star_name = n;
        continue;
      }
      if (c == '?') {
        ++p;
        ++n;
        advanced = true;
      } else if (c == '[') {
        bool matched = false;
        const size_t past = MatchSet(pattern, p, static_cast<unsigned char>(name[n]), &matched);
        if (past != p) {
          if (matched) {
            p = past;
            ++n;
            advanced = true;
          }
        } else if (name[n] == '[') {
          ++p;
          ++n;
          advanced = true;
        }
      } else {
        const size_t literal = c == '\\' && p + 1 < pattern.size() ? p + 1 : p;
        if (pattern[literal] == name[n]) {
          p = literal + 1;
          ++n;
          advanced = true;
        }
      }
    }
    if (advanced)
      continue;
    if (star == std::string::npos)
      return false;
    p = star;
    n = ++star_name;
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

std::vector<std::string> PartsOf(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
    if (slash > start)
      parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  if (start < path.size())
    parts.push_back(path.substr(start));
  return parts;
}

// True when the glob's parts match the first count of names, all of them:
// a "**" takes any number of names, the last part's "**" one at least.
bool PartsMatch(const std::vector<std::string>& parts, const std::vector<std::string>& names,
                size_t count) {
  // reach[j]: the parts so far match names[0, j).
  std::vector<char> reach(count + 1, 0);
  reach[0] = 1;
  for (size_t p = 0; p < parts.size(); ++p) {
    std::vector<char> next(count + 1, 0);
    if (parts[p] == kAnyParts) {
      const bool last = p + 1 == parts.size();
      bool reached = false;
      for (size_t j = 0; j <= count; ++j) {
        if (!last && reach[j])
          reached = true;
        next[j] = reached;
        if (last && reach[j])
          reached = true;
      }
    } else {
      for (size_t j = 0; j < count; ++j)
        next[j + 1] = reach[j] && PartMatches(parts[p], names[j]);
    }
    reach.swap(next);
  }
  return reach[count] != 0;
}

// True when the glob matches the path whose parts are names, whole (unless
// whole_is_file and the glob takes directories only) or as one of the
// directories it lies in.
bool GlobMatches(const SiteGlob& glob, const std::vector<std::string>& names, bool whole_is_file) {
  for (size_t count = 1; count <= names.size(); ++count) {
    if (count == names.size() && whole_is_file && glob.directories_only)
      break;
    if (PartsMatch(glob.parts, names, count))
      return true;
  }
  return false;
}

}  // namespace

std::string ReadSiteGlob(const std::string& text, SiteGlob* glob) {
  if (text.empty())
    return "an empty glob matches nothing";
  if (text[0] == '!')
    return "a leading '!' negates a glob in .gitignore, and no glob here negates: each adds "
           "files (\\! for a name that begins with '!')";
  std::string body = text;
  glob->text = text;
  glob->anchored = body[0] == '/';
  glob->directories_only = body.size() > 1 && body.back() == '/';
  if (glob->directories_only)
    body.pop_back();
  if (body.find('/', glob->anchored ? 1 : 0) != std::string::npos)
    glob->anchored = true;
  glob->parts = PartsOf(body);
  if (glob->parts.empty())
    return "a glob of '/' alone matches nothing";
  if (!glob->anchored)
    glob->parts.insert(glob->parts.begin(), kAnyParts);
  return "";
}

bool GlobMatchesFile(const SiteGlob& glob, const std::string& path) {
  return GlobMatches(glob, PartsOf(path), true);
}

bool GlobMatchesDirectory(const SiteGlob& glob, const std::string& path) {
  return GlobMatches(glob, PartsOf(path), false);
}

bool AnyGlobMatches(const std::vector<SiteGlob>& globs, const std::string& path, bool directory) {
  if (globs.empty())
    return false;
  const std::vector<std::string> names = PartsOf(path);
  for (const SiteGlob& glob : globs) {
    if (GlobMatches(glob, names, !directory))
      return true;
  }
  return false;
}
