#include "pageimg/links/link_check.h"

#include <fnmatch.h>
#include <string.h>

#include <functional>
#include <memory>

#include "pageimg/links/css_links.h"
#include "pageimg/links/html_links.h"
#include "pageimg/links/link_names.h"
#include "pageimg/page_bytes/gzip_copy.h"
#include "pageimg/page_bytes/page_text.h"

namespace {

enum PageKind { kNoPage, kHtmlPage, kStyleSheet };

bool EndsWithNoCase(const std::string& name, const char* suffix) {
  const size_t length = strlen(suffix);
  return name.size() >= length && strcasecmp(name.c_str() + name.size() - length, suffix) == 0;
}

PageKind KindOfPage(const std::string& name) {
  if (EndsWithNoCase(name, ".html") || EndsWithNoCase(name, ".htm"))
    return kHtmlPage;
  return EndsWithNoCase(name, ".css") ? kStyleSheet : kNoPage;
}

bool Allowed(const std::string& name, const LinkOptions& options) {
  for (const std::string& glob : options.allow) {
    if (fnmatch(glob.c_str(), name.c_str(), 0) == 0)
      return true;
  }
  return false;
}

// Names found to be entries, few enough to stay small on an image of any
// size: pages link to the same style sheets and images again and again, and
// each look-up in the image reads its table.
struct FoundNames {
  static const size_t kSlots = 4096;
  std::string slots[kSlots];
};

bool HasEntry(ImageWalk* walk, const std::string& name, FoundNames* found) {
  std::string& slot = found->slots[std::hash<std::string>()(name) % FoundNames::kSlots];
  if (slot == name)
    return true;
  if (!ImageHasEntryNamed(walk, name))
    return false;
  slot = name;
  return true;
}

bool NamesAnEntry(ImageWalk* walk, const std::string& name, FoundNames* found) {
  if (name.empty() || name.back() == '/')
    return HasEntry(walk, name + "index.html", found) || HasEntry(walk, name + "index.htm", found);
  return HasEntry(walk, name, found);
}

// Reads the bytes of entry into page, decompressed when it is gzip.  Returns
// false after reporting why it cannot.
bool ReadPage(ImageWalk* walk, uint32_t index, const ImageEntry& entry, std::string* page,
              ProblemReporter* reporter) {
  if (entry.size > kMaxLinkedPageSize) {
    ReportProblem(reporter, kProblemError, index, entry.name,
                  "links not checked: %u bytes, more than 64 MiB", entry.size);
    return false;
  }
  std::string bytes(entry.size, '\0');
  const uint64_t start = static_cast<uint64_t>(walk->preamble.header.header_size) + entry.offset;
  if (!SeekImage(&walk->content, start) ||
      ReadImage(&walk->content, &bytes[0], bytes.size()) != bytes.size()) {
    ReportProblem(reporter, kProblemError, kWholeImage, NULL, "cannot be read: %s",
                  walk->content.failed ? strerror(errno) : "it changed while it was read");
    return false;
  }
  if (entry.is_compressed == 0 || entry.be_decompressed == 0) {
    page->swap(bytes);
    return true;
  }
  const char* problem = NULL;
  switch (ExpandGzipCopy(bytes.data(), bytes.size(), kMaxLinkedPageSize, page)) {
    case kGzipExpanded:
      return true;
    case kGzipNotGzip:
      page->swap(bytes);
      return true;
    case kGzipBroken:
      problem = "links not checked: its gzip data cannot be decompressed";
      break;
    case kGzipTooLarge:
      problem = "links not checked: more than 64 MiB decompressed";
      break;
    case kGzipOutOfMemory:
      problem = "out of memory";
      break;
  }
  ReportProblem(reporter, kProblemError, index, entry.name, "%s", problem);
  return false;
}

void CheckPageLinks(ImageWalk* walk, uint32_t index, const ImageEntry& entry, PageKind kind,
                    const LinkOptions& options, FoundNames* found, ProblemReporter* reporter) {
  std::string page;
  if (!ReadPage(walk, index, entry, &page, reporter))
    return;
  std::vector<PageLink> links;
  if (kind == kHtmlPage) {
    links = FindHtmlLinks(page);
  } else {
    FindCssLinks(page, &links);
  }
  if (links.empty())
    return;
  const std::vector<size_t> line_starts = LineStarts(page);
  for (const PageLink& link : links) {
    std::string name;
    const LinkTarget target = ResolveLink(entry.name, link.url, options.prefix, &name);
    const char* problem = NULL;
    if (target == kLinkOutsideRoot) {
      problem = "leads outside the root";
    } else if (target == kLinkToName && !Allowed(name, options) &&
               !NamesAnEntry(walk, name, found)) {
      problem = "names no entry";
    }
    if (problem == NULL)
      continue;
    unsigned long line = 0;
    unsigned long column = 0;
    PlaceOfByte(line_starts, link.offset, &line, &column);
    ReportProblemAt(reporter, kProblemError, index, entry.name, line, column, "link to '%s' %s",
                    link.url.c_str(), problem);
  }
}

}  // namespace

void CheckImageLinks(ImageWalk* walk, const LinkOptions& options, ProblemReporter* reporter) {
  std::unique_ptr<FoundNames> found(new FoundNames);
  for (uint32_t index = 0; index < walk->entry_count && !reporter->stopped; ++index) {
    ImageEntry entry;
    if (!ReadEntryAt(walk, index, &entry)) {
      ReportProblem(reporter, kProblemError, kWholeImage, NULL, "cannot be read: %s",
                    walk->table.failed ? strerror(errno) : "it changed while it was read");
      return;
    }
    const PageKind kind = KindOfPage(entry.name);
    if (kind != kNoPage)
      CheckPageLinks(walk, index, entry, kind, options, found.get(), reporter);
  }
}
