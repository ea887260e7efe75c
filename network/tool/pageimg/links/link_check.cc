#include "pageimg/links/link_check.h"

#include <fnmatch.h>
#include <string.h>

#include <functional>
#include <memory>
#include <unordered_set>

#include "pageimg/links/link_names.h"
#include "pageimg/links/page_references.h"
#include "pageimg/page_bytes/gzip_copy.h"
#include "pageimg/page_bytes/gzip_header.h"
#include "pageimg/page_bytes/page_text.h"

namespace {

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

// What a run of the check keeps from page to page: the names found, the
// JavaScript parser, started for the first page that may need it, and the
// names of the entries linked to.
struct LinkRun {
  FoundNames found;
  bool parser_started;
  ModuleParser* parser;   // NULL where none could be started
  std::string no_parser;  // then why
  std::unordered_set<std::string> linked;
};

// The entry that name asks for, if the image has it: a directory's is its
// index page.
bool FindsEntry(ImageWalk* walk, const std::string& name, LinkRun* run, std::string* entry) {
  if (!name.empty() && name.back() != '/') {
    *entry = name;
    return HasEntry(walk, name, &run->found);
  }
  for (const char* index : {"index.html", "index.htm"}) {
    *entry = name + index;
    if (HasEntry(walk, *entry, &run->found))
      return true;
  }
  return false;
}

// Reads the references of page, starting the JavaScript parser for the
// first page that holds JavaScript: a site without any starts none.
void FindReferences(const std::string& page, PageKind kind, LinkRun* run, FoundReferences* found) {
  FindPageReferences(page, kind, run->parser, found);
  if (!found->javascript_unread || run->parser_started)
    return;
  run->parser_started = true;
  run->parser = StartModuleParser(&run->no_parser);
  if (run->parser != NULL)
    FindPageReferences(page, kind, run->parser, found);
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
  // An entry flagged as a copy that is no gzip stream (verify warns of it)
  // is read as what it is.
  if (entry.is_compressed == 0 || entry.be_decompressed == 0 ||
      !BeginsAsGzip(bytes.data(), bytes.size())) {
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
                    const LinkOptions& options, LinkRun* run, ProblemReporter* reporter) {
  std::string page;
  if (!ReadPage(walk, index, entry, &page, reporter))
    return;
  FoundReferences found;
  FindReferences(page, kind, run, &found);
  const std::vector<size_t> line_starts = LineStarts(page);
  unsigned long line = 0;
  unsigned long column = 0;
  if (!found.problem.empty()) {
    if (found.has_offset)
      PlaceOfByte(line_starts, found.problem_offset, &line, &column);
    ReportProblemAt(reporter, kProblemWarning, index, entry.name, line, column,
                    "links not checked: %s", found.problem.c_str());
  }
  if (found.javascript_unread) {
    ReportProblem(reporter, kProblemWarning, index, entry.name,
                  "links of its JavaScript not checked: %s", run->no_parser.c_str());
  }
  for (const PageReference& reference : found.references) {
    std::string name;
    const LinkTarget target = ResolveLink(entry.name, reference.url, options.prefix, &name);
    const char* problem = NULL;
    std::string linked;
    if (target == kLinkOutsideRoot) {
      problem = "leads outside the root";
    } else if (target == kLinkToName && FindsEntry(walk, name, run, &linked)) {
      run->linked.insert(linked);
    } else if (target == kLinkToName && !Allowed(name, options)) {
      problem = "names no entry";
    }
    if (problem == NULL)
      continue;
    PlaceOfByte(line_starts, reference.start, &line, &column);
    ReportProblemAt(reporter, kProblemError, index, entry.name, line, column, "link to '%s' %s",
                    reference.url.c_str(), problem);
  }
}

// --unlinked: every entry that no page links to, but the root's index page,
// which a browser opens first.
void ReportUnlinked(ImageWalk* walk, const LinkOptions& options, LinkRun* run,
                    ProblemReporter* reporter) {
  for (uint32_t index = 0; index < walk->entry_count && !reporter->stopped; ++index) {
    ImageEntry entry;
    if (!ReadEntryAt(walk, index, &entry))
      return;
    const std::string name = entry.name;
    if (run->linked.count(name) != 0 || name == options.prefix + "index.html" ||
        name == options.prefix + "index.htm") {
      continue;
    }
    ReportProblem(reporter, kProblemWarning, index, entry.name, "no page links to it");
  }
}

}  // namespace

void CheckImageLinks(ImageWalk* walk, const LinkOptions& options, ProblemReporter* reporter) {
  std::unique_ptr<LinkRun> run(new LinkRun);
  run->parser_started = false;
  run->parser = NULL;
  for (uint32_t index = 0; index < walk->entry_count && !reporter->stopped; ++index) {
    ImageEntry entry;
    if (!ReadEntryAt(walk, index, &entry)) {
      ReportProblem(reporter, kProblemError, kWholeImage, NULL, "cannot be read: %s",
                    walk->table.failed ? strerror(errno) : "it changed while it was read");
      return;
    }
    const PageKind kind = KindOfPage(entry.name);
    if (kind != kOtherPage)
      CheckPageLinks(walk, index, entry, kind, options, run.get(), reporter);
  }
  StopModuleParser(run->parser);
  if (options.unlinked)
    ReportUnlinked(walk, options, run.get(), reporter);
}
