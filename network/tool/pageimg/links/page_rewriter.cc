#include "pageimg/links/page_rewriter.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "pageimg/links/link_names.h"
#include "pageimg/links/page_references.h"
#include "pageimg/page_bytes/page_text.h"

namespace {

// A page's bytes from start to end, to be replaced by text.
struct Edit {
  size_t start;
  size_t end;
  std::string text;
};

// Where a page's references resolve from: the directory (below the root,
// "" or ending in '/') before and after the renaming.  usable is false for
// a base that leads off the site, whose references are none of its files.
struct ResolutionBase {
  std::string before;
  std::string after;
  bool usable;
};

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where the file at path is served after the renaming, below P.
std::string NewPathOf(const SiteRenames& renames, const std::string& path) {
  const auto renamed = renames.page_names.find(path);
  if (renamed == renames.page_names.end())
    return path;
  const std::string& name = renamed->second;
  if (name.compare(0, renames.prefix.size(), renames.prefix) == 0)
    return name.substr(renames.prefix.size());
  return name;
}

bool IsRenamed(const SiteRenames& renames, const std::string& path) {
  return renames.page_names.count(path) != 0;
}

// The file a reference resolved to names: a directory is met by its index
// page, as serve and the firmware meet it.
std::string NamedFile(const SiteRenames& renames, const std::string& name) {
  if (!name.empty() && name.back() != '/')
    return name;
  if (!IsRenamed(renames, name + "index.html") && IsRenamed(renames, name + "index.htm"))
    return name + "index.htm";
  return name + "index.html";
}

// Appends prefix, c in hexadecimal with digits digits, and suffix.
void AppendHexEscape(char c, const char* prefix, int digits, const char* suffix, std::string* out) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  const unsigned char byte = static_cast<unsigned char>(c);
  *out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    *out += kHexDigits[(byte >> shift) & 0xF];
  *out += suffix;
}

// Whether c is one of chars, NUL none of them.
bool IsOneOf(char c, const char* chars) {
  return c != '\0' && strchr(chars, c) != NULL;
}

bool IsUrlSafeByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         IsOneOf(static_cast<char>(c), "-._~/!$*+;=:@");
}

std::string EncodedPath(const std::string& path) {
  std::string encoded;
  for (const char c : path) {
    if (IsUrlSafeByte(static_cast<unsigned char>(c))) {
      encoded += c;
    } else {
      AppendHexEscape(c, "%", 2, "", &encoded);
    }
  }
  return encoded;
}

std::vector<std::string> SegmentsOf(const std::string& path) {
  std::vector<std::string> segments;
  size_t start = 0;
  while (start < path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    segments.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

// The relative URL that leads from the directory from (below the root, ""
// or ending in '/') to path, a file or a directory ending in '/'.
std::string RelativeUrl(const std::string& from, const std::string& path) {
  const std::vector<std::string> from_segments = SegmentsOf(from);
  const std::string target_directory = DirectoryOf(path);
  const std::vector<std::string> to_segments = SegmentsOf(target_directory);
  size_t common = 0;
  while (common < from_segments.size() && common < to_segments.size() &&
         from_segments[common] == to_segments[common]) {
    ++common;
  }
  std::string url;
  for (size_t i = common; i < from_segments.size(); ++i)
    url += "../";
  for (size_t i = common; i < to_segments.size(); ++i)
    url += EncodedPath(to_segments[i]) + "/";
  url += EncodedPath(path.substr(target_directory.size()));
  // Nothing left is the directory itself; a ':' before any '/' would read
  // as a scheme.
  const size_t colon = url.find(':');
  if (url.empty() || (colon != std::string::npos && colon < url.find('/')))
    url = "./" + url;
  return url;
}

// url written in the syntax of the bytes it replaces, every byte that could
// end or change them escaped.
std::string EscapedFor(const std::string& url, ReferenceSyntax syntax) {
  std::string css;
  if (syntax == kCssSyntax || syntax == kCssInAttributeSyntax) {
    for (const char c : url) {
      if (IsOneOf(c, "\"'()\\") || static_cast<unsigned char>(c) <= ' ' || c == 0x7F) {
        AppendHexEscape(c, "\\", 2, " ", &css);
      } else {
        css += c;
      }
    }
    if (syntax == kCssSyntax)
      return css;
  }
  const std::string& text = syntax == kCssInAttributeSyntax ? css : url;
  std::string escaped;
  for (const char c : text) {
    const bool special = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    if (syntax == kJavaScriptSyntax && (IsOneOf(c, "\"'`\\") || special)) {
      AppendHexEscape(c, "\\x", 2, "", &escaped);
    } else if (syntax == kJsonSyntax && (c == '"' || c == '\\' || special)) {
      AppendHexEscape(c, "\\u", 4, "", &escaped);
    } else if ((syntax == kHtmlAttributeSyntax || syntax == kCssInAttributeSyntax) &&
               (IsOneOf(c, "&\"'<>` ") || special)) {
      AppendHexEscape(c, "&#x", 2, ";", &escaped);
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// url without the white space before it.
std::string Unindented(const std::string& url) {
  size_t first = 0;
  while (first < url.size() && IsAsciiWhitespace(url[first]))
    ++first;
  return url.substr(first);
}

bool IsAbsolutePath(const std::string& url) {
  const std::string path = Unindented(url);
  return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

// "./x" and "../x": what a module specifier that is a relative URL must
// begin with, and a form that other references keep.
bool BeginsWithDotSegment(const std::string& url) {
  const std::string path = Unindented(url);
  return path.compare(0, 2, "./") == 0 || path.compare(0, 3, "../") == 0;
}

// Resolves url from the directory below the root; sets *name to the file or
// directory it names in the site.
bool ResolveFrom(const std::string& directory, const std::string& url, std::string* name) {
  // The resolver takes a page's name, of which it keeps the directory.
  return ResolveLink(directory + "-", url, "", name) == kLinkToName;
}

// The base a page's other references resolve from: the page's own
// directory, or its <base href>'s.
ResolutionBase BaseOf(const SiteRenames& renames, const std::string& path,
                      const std::vector<PageReference>& references) {
  ResolutionBase base = {DirectoryOf(path), DirectoryOf(NewPathOf(renames, path)), true};
  for (const PageReference& reference : references) {
    if (!reference.is_base)
      continue;
    std::string name;
    base.usable = ResolveFrom(base.before, reference.url, &name);
    base.before = DirectoryOf(name);
    base.after = DirectoryOf(NewPathOf(renames, name));
  }
  return base;
}

// The new bytes of reference, resolved from the directory from before and
// after the renaming, or false where it stays as it is.  Adds the file it
// names to *named.
bool RewrittenReference(const SiteRenames& renames, const std::string& page,
                        const PageReference& reference, const std::string& from_before,
                        const std::string& from_after, std::set<std::string>* named,
                        std::string* text) {
  std::string name;
  if (!ResolveFrom(from_before, reference.url, &name))
    return false;
  const std::string file = NamedFile(renames, name);
  named->insert(file);
  const bool renamed = IsRenamed(renames, file);
  const bool absolute = IsAbsolutePath(reference.url);
  if (!renamed && (absolute || from_before == from_after))
    return false;
  const std::string target = renamed ? NewPathOf(renames, file) : name;
  std::string url = absolute ? "/" + EncodedPath(target) : RelativeUrl(from_after, target);
  if (BeginsWithDotSegment(reference.url) && !BeginsWithDotSegment(url))
    url = "./" + url;
  // The query and fragment stay, but for the control bytes and spaces a
  // browser would send as %XX too, which no syntax can write as they are.
  const size_t query = reference.url.find_first_of("?#");
  for (size_t i = query; i < reference.url.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(reference.url[i]);
    if (c <= ' ' || c == 0x7F) {
      AppendHexEscape(reference.url[i], "%", 2, "", &url);
    } else {
      url += reference.url[i];
    }
  }
  const bool escaped =
      page.compare(reference.start, reference.end - reference.start, reference.url) != 0;
  *text = escaped ? EscapedFor(url, reference.syntax) : url;
  return true;
}

void SetProblem(const std::string& page, const std::string& problem, size_t offset, bool has_offset,
                RewrittenPage* rewritten) {
  if (!rewritten->problem.empty())
    return;
  rewritten->problem = problem;
  rewritten->line = 0;
  rewritten->column = 0;
  if (has_offset)
    PlaceOfByte(LineStarts(page), offset, &rewritten->line, &rewritten->column);
}

}  // namespace

void RewritePage(const SiteRenames& renames, const std::string& path, const std::string& page,
                 ModuleParser* modules, RewrittenPage* rewritten) {
  rewritten->bytes = page;
  rewritten->named.clear();
  rewritten->problem.clear();
  rewritten->line = 0;
  rewritten->column = 0;
  rewritten->javascript_left = false;
  const PageKind kind = KindOfPage(path);
  if (kind == kOtherPage)
    return;
  FoundReferences found;
  FindPageReferences(page, kind, modules, &found);
  rewritten->javascript_left = found.javascript_unread;
  if (!found.problem.empty()) {
    SetProblem(page, "references left as they were: " + found.problem, found.problem_offset,
               found.has_offset, rewritten);
  }
  const ResolutionBase base =
      kind == kHtmlPage
          ? BaseOf(renames, path, found.references)
          : ResolutionBase{DirectoryOf(path), DirectoryOf(NewPathOf(renames, path)), true};
  std::vector<Edit> edits;
  const std::string page_before = DirectoryOf(path);
  const std::string page_after = DirectoryOf(NewPathOf(renames, path));
  for (const PageReference& reference : found.references) {
    if (!reference.is_base && !base.usable)
      continue;
    // <base href> names a place to resolve from, no file the page needs.
    std::set<std::string> base_names;
    std::string text;
    if (!RewrittenReference(renames, page, reference, reference.is_base ? page_before : base.before,
                            reference.is_base ? page_after : base.after,
                            reference.is_base ? &base_names : &rewritten->named, &text)) {
      continue;
    }
    if (!reference.exact) {
      SetProblem(page,
                 "reference to '" + reference.url +
                     "' left as it was: its bytes in its attribute cannot be told apart",
                 reference.start, true, rewritten);
      continue;
    }
    edits.push_back(Edit{reference.start, reference.end, text});
  }
  if (edits.empty())
    return;
  std::string bytes;
  size_t copied = 0;
  for (const Edit& edit : edits) {
    // References sharing bytes (none do, but for an element the parser
    // copied) are rewritten once.
    if (edit.start < copied)
      continue;
    bytes.append(page, copied, edit.start - copied);
    bytes += edit.text;
    copied = edit.end;
  }
  bytes.append(page, copied, std::string::npos);
  rewritten->bytes.swap(bytes);
}
