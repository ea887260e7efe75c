/*
 * Chooses a parser by the ending of a page's name and gathers what it finds into one list ordered
 * by place in the page. Scripts and import maps inside HTML or SVG are cut out and parsed on their
 * own, and their offsets are then moved back to the whole page's. A part that fails to parse
 * records a problem but does not stop the parts after it.
 */
#include "pageimg/links/page_references.h"

#include <string.h>
#include <strings.h>

#include "pageimg/links/css_links.h"
#include "pageimg/links/html_links.h"
#include "pageimg/links/json_links.h"

namespace {

bool EndsWithNoCase(const std::string& name, const char* suffix) {
  const size_t length = strlen(suffix);
  return name.size() >= length && strcasecmp(name.c_str() + name.size() - length, suffix) == 0;
}

// Keeps the first problem only; later calls change nothing until FindPageReferences clears it.
void SetProblem(const std::string& problem, size_t offset, bool has_offset,
                FoundReferences* found) {
  if (!found->problem.empty())
    return;
  found->problem = problem;
  found->problem_offset = offset;
  found->has_offset = has_offset;
}

// Appends the references of JavaScript at page[start, end), read by
// modules, or notes that it stays unread.
void AddModuleReferences(const std::string& page, size_t start, size_t end, ModuleParser* modules,
                         const std::string& what, FoundReferences* found) {
  if (modules == NULL) {
    found->javascript_unread = true;
    return;
  }
  std::vector<PageReference> references;
  std::string problem;
  size_t offset = 0;
  const ModuleReading reading = FindModuleReferences(modules, page.substr(start, end - start),
                                                     &references, &problem, &offset);
  // Only unparsable source has a meaningful byte to point at; when the parser's process fails,
  // has_offset is false and the offset is not to be used.
  if (reading != kModuleRead)
    SetProblem(what + problem, start + offset, reading == kModuleUnparsable, found);
  // The parser saw only the cut-out text. With start 100, a specifier at [8, 14) there becomes
  // [108, 114) in the page.
  for (PageReference& reference : references) {
    reference.start += start;
    reference.end += start;
    found->references.push_back(reference);
  }
}

// Does for JSON what AddModuleReferences does for JavaScript, but needs no helper process, so
// import maps are read even when modules is NULL.
void AddJsonReferences(const std::string& page, size_t start, size_t end, JsonDocument document,
                       const std::string& what, FoundReferences* found) {
  std::vector<PageReference> references;
  std::string problem;
  size_t offset = 0;
  if (!FindJsonReferences(page.substr(start, end - start), document, &references, &problem,
                          &offset)) {
    SetProblem(what + "cannot be parsed as JSON: " + problem, start + offset, true, found);
  }
  for (PageReference& reference : references) {
    reference.start += start;
    reference.end += start;
    found->references.push_back(reference);
  }
}

}  // namespace

PageKind KindOfPage(const std::string& name) {
  if (EndsWithNoCase(name, ".html") || EndsWithNoCase(name, ".htm"))
    return kHtmlPage;
  if (EndsWithNoCase(name, ".svg"))
    return kSvgImage;
  if (EndsWithNoCase(name, ".css"))
    return kStyleSheet;
  if (EndsWithNoCase(name, ".js") || EndsWithNoCase(name, ".mjs"))
    return kJavaScriptModule;
  // The last path component is compared whole: "app/manifest.json" is a manifest, while
  // "my-manifest.json" is kOtherPage.
  const size_t slash = name.rfind('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (EndsWithNoCase(name, ".webmanifest") || strcasecmp(base.c_str(), "manifest.json") == 0)
    return kWebManifest;
  return kOtherPage;
}

void FindPageReferences(const std::string& page, PageKind kind, ModuleParser* modules,
                        FoundReferences* found) {
  // Everything is reset first, so found can be reused from page to page and is empty for
  // kOtherPage, which returns without sorting.
  found->references.clear();
  found->problem.clear();
  found->problem_offset = 0;
  found->has_offset = false;
  found->javascript_unread = false;
  switch (kind) {
    case kOtherPage:
      return;
    case kHtmlPage:
    case kSvgImage: {
      std::vector<PageScript> scripts;
      std::string problem;
      if (!FindHtmlReferences(page, &found->references, &scripts, &problem))
        SetProblem(problem, 0, false, found);
      // This runs even when FindHtmlReferences reported a problem, so scripts it did list are
      // still read.
      for (const PageScript& script : scripts) {
        if (script.import_map) {
          AddJsonReferences(page, script.start, script.end, kImportMapJson, "an import map ",
                            found);
        } else {
          AddModuleReferences(page, script.start, script.end, modules, "an inline module script ",
                              found);
        }
      }
      break;
    }
    case kStyleSheet:
      FindCssReferences(page, &found->references);
      break;
    case kJavaScriptModule:
      AddModuleReferences(page, 0, page.size(), modules, "", found);
      break;
    case kWebManifest:
      AddJsonReferences(page, 0, page.size(), kWebManifestJson, "", found);
      break;
  }
  // Script references were appended after the markup's, so the merged list needs sorting;
  // RewritePage copies the page forward in one pass and depends on that order.
  SortReferences(&found->references);
}
