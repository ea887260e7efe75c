#include "pageimg/links/link_names.h"

#include <vector>

#include "pageimg/page_bytes/page_text.h"

namespace {

bool IsAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The URL as a browser reads it: no white space around it, no tab or line
// end in it, and '\' as '/'.
std::string CleanUrl(const std::string& url) {
  size_t first = 0;
  size_t end = url.size();
  while (first < end && IsAsciiWhitespace(url[first]))
    ++first;
  while (end > first && IsAsciiWhitespace(url[end - 1]))
    --end;
  std::string clean;
  for (size_t i = first; i < end; ++i) {
    const char c = url[i];
    if (c == '\t' || c == '\n' || c == '\r')
      continue;
    clean += c == '\\' ? '/' : c;
  }
  return clean;
}

// "name:" before any '/', '?' or '#'.
bool HasScheme(const std::string& url) {
  if (url.empty() || !IsAsciiAlpha(url[0]))
    return false;
  for (size_t i = 1; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':')
      return true;
    if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.')
      return false;
  }
  return false;
}

// A segment's %XX decoded: "%2F" is a byte of the segment, no separator.
std::string PercentDecoded(const std::string& path) {
  std::string decoded;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && HexDigitValue(path[i + 1]) >= 0 &&
        HexDigitValue(path[i + 2]) >= 0) {
      decoded += static_cast<char>(HexDigitValue(path[i + 1]) * 16 + HexDigitValue(path[i + 2]));
      i += 2;
    } else {
      decoded += path[i];
    }
  }
  return decoded;
}

// Splits path at every '/'.
std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> segments;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    segments.push_back(path.substr(start, slash == std::string::npos ? slash : slash - start));
    if (slash == std::string::npos)
      return segments;
    start = slash + 1;
  }
}

}  // namespace

LinkTarget ResolveLink(const std::string& page, const std::string& url, const std::string& prefix,
                       std::string* name) {
  std::string path = CleanUrl(url);
  if (HasScheme(path) || path.compare(0, 2, "//") == 0)
    return kLinkNotLocal;
  path = path.substr(0, path.find('#'));
  path = path.substr(0, path.find('?'));
  // "", "?x" and "#x" are the page itself.
  if (path.empty())
    return kLinkNotLocal;

  // The directories the path starts from, below the root.
  std::vector<std::string> directories;
  std::string root;
  if (path[0] == '/') {
    root = prefix;
    path.erase(0, 1);
  } else {
    std::string below_root = page;
    if (!prefix.empty() && page.compare(0, prefix.size(), prefix) == 0) {
      root = prefix;
      below_root.erase(0, prefix.size());
    }
    directories = Segments(below_root);
    directories.pop_back();
  }
  // A last segment "." or ".." leaves a directory, as a '/' after it would.
  bool directory = false;
  for (const std::string& raw_segment : Segments(path)) {
    const std::string segment = PercentDecoded(raw_segment);
    directory = segment == "." || segment == "..";
    if (segment == "..") {
      if (directories.empty())
        return kLinkOutsideRoot;
      directories.pop_back();
    } else if (segment != ".") {
      directories.push_back(segment);
    }
  }
  *name = root;
  for (size_t i = 0; i < directories.size(); ++i) {
    if (i > 0)
      *name += '/';
    *name += directories[i];
  }
  if (directory && !directories.empty())
    *name += '/';
  return kLinkToName;
}

bool IsUrlSpecifier(const std::string& specifier) {
  return specifier.compare(0, 1, "/") == 0 || specifier.compare(0, 2, "./") == 0 ||
         specifier.compare(0, 3, "../") == 0 || HasScheme(specifier);
}
