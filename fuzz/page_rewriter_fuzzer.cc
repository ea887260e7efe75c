// Fuzzes stage's rewriter: the input is a page and the names of a site, the
// page's path in the site on its first line, each renamed path and its new
// page name after it ("old new", a line each, the prefix "/"), then a NUL and
// the page's bytes; without a NUL the whole input is an HTML page below a
// directory, and its first URL is renamed.  The page is rewritten as its path
// says (HTML, SVG, CSS, a web manifest, and JavaScript where node and acorn
// are there), and read again: every place lies within its page, every byte
// between the references stays, and each reference names the file it named
// before, under its new name, from the page's new place.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "pageimg/links/link_names.h"
#include "pageimg/links/page_references.h"
#include "pageimg/links/page_rewriter.h"

namespace {

// The parser of the whole run, as stage starts one.
ModuleParser* Parser() {
  static bool started = false;
  static ModuleParser* parser = NULL;
  if (!started) {
    std::string why;
    parser = StartModuleParser(&why);
    started = true;
  }
  return parser;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a URL found in a page below directory names, as the rewriter
// resolves it, or "" for none of the site's.
std::string Named(const std::string& directory, const std::string& url) {
  std::string name;
  if (ResolveLink(directory + "-", url, "", &name) != kLinkToName)
    return std::string();
  return name;
}

// Where the file at path is after the renaming.
std::string NewPathOf(const SiteRenames& renames, const std::string& path) {
  const auto renamed = renames.page_names.find(path);
  if (renamed == renames.page_names.end())
    return path;
  return renamed->second.substr(renames.prefix.size());
}

// A path below the site's directory: segments, none empty, "." or "..".
bool IsSitePath(const std::string& path) {
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string segment =
        path.substr(start, slash == std::string::npos ? slash : slash - start);
    if (segment.empty() || segment == "." || segment == "..")
      return false;
    if (slash == std::string::npos)
      return true;
    start = slash + 1;
  }
}

void CheckPlaces(const std::string& page, const std::vector<PageReference>& references) {
  for (const PageReference& reference : references)
    FUZZ_CHECK(reference.start <= reference.end && reference.end <= page.size());
}

void CheckRewrite(const SiteRenames& renames, const std::string& path, const std::string& page) {
  ModuleParser* parser = Parser();
  FoundReferences before;
  FindPageReferences(page, KindOfPage(path), parser, &before);
  CheckPlaces(page, before.references);
  RewrittenPage rewritten;
  RewritePage(renames, path, page, parser, &rewritten);
  if (before.references.empty())
    FUZZ_CHECK(rewritten.bytes == page);
  FoundReferences after;
  FindPageReferences(rewritten.bytes, KindOfPage(path), parser, &after);
  CheckPlaces(rewritten.bytes, after.references);
  if (!before.problem.empty() || !after.problem.empty() ||
      before.references.size() != after.references.size()) {
    // Only a page read whole both times can be held to its references; a
    // rewritten one that reads otherwise must have been left as it was.
    FUZZ_CHECK(!before.problem.empty() || rewritten.bytes == page);
    return;
  }
  bool has_base = false;
  for (const PageReference& reference : before.references)
    has_base = has_base || reference.is_base;
  size_t end_before = 0;
  size_t end_after = 0;
  for (size_t i = 0; i < before.references.size(); ++i) {
    const PageReference& old_reference = before.references[i];
    const PageReference& new_reference = after.references[i];
    // References that cannot be placed share their attribute's bytes.
    if (old_reference.start >= end_before) {
      FUZZ_CHECK(new_reference.start >= end_after);
      FUZZ_CHECK(page.compare(end_before, old_reference.start - end_before, rewritten.bytes,
                              end_after, new_reference.start - end_after) == 0);
    }
    end_before = std::max(end_before, old_reference.end);
    end_after = std::max(end_after, new_reference.end);
    if (has_base || !old_reference.exact)
      continue;
    const std::string old_name = Named(DirectoryOf(path), old_reference.url);
    if (old_name.empty() || old_name.back() == '/')
      continue;
    const std::string new_name = Named(DirectoryOf(NewPathOf(renames, path)), new_reference.url);
    FUZZ_CHECK(new_name == NewPathOf(renames, old_name));
  }
  FUZZ_CHECK(page.compare(end_before, std::string::npos, rewritten.bytes, end_after,
                          std::string::npos) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  SiteRenames renames = {"/", {}};
  const size_t nul = input.find('\0');
  if (nul == std::string::npos) {
    // The page's first reference is renamed, and the page moves up.
    const std::string path = "dir/sub/page.html";
    FoundReferences found;
    FindPageReferences(input, kHtmlPage, NULL, &found);
    for (const PageReference& reference : found.references) {
      const std::string name = Named(DirectoryOf(path), reference.url);
      if (!name.empty() && name.back() != '/') {
        renames.page_names[name] = "/~r.png";
        break;
      }
    }
    renames.page_names[path] = "/~p.html";
    CheckRewrite(renames, path, input);
    return 0;
  }
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < nul) {
    const size_t end = std::min(input.find('\n', start), nul);
    lines.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  if (lines.empty() || !IsSitePath(lines[0]))
    return 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t space = lines[i].find(' ');
    if (space == std::string::npos || space == 0 || space + 1 == lines[i].size())
      continue;
    // New names are page names: the prefix, then a path of the site's own.
    const std::string name = lines[i].substr(space + 1);
    if (!IsSitePath(name))
      continue;
    renames.page_names[lines[i].substr(0, space)] = "/" + name;
  }
  CheckRewrite(renames, lines[0], input.substr(nul + 1));
  return 0;
}
