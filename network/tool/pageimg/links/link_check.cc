#include "pageimg/links/link_check.h"

#include <errno.h>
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

// What a run of the check keeps from page to page: the JavaScript parser,
// started for the first page that may need it, and the names of the files
// linked to.
struct LinkRun {
  bool parser_started;
  ModuleParser* parser;   // NULL where none could be started
  std::string no_parser;  // then why
  std::unordered_set<std::string> linked;
};

// The file that name asks for, if there is one: a directory's is its index
// page.
bool FindsFile(const LinkedFiles& files, const std::string& name, std::string* file) {
  if (!name.empty() && name.back() != '/') {
    *file = name;
    return files.has(files.context, name);
  }
  for (const char* index : {"index.html", "index.htm"}) {
    *file = name + index;
    if (files.has(files.context, *file))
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

void CheckPageLinks(const LinkedFiles& files, uint32_t index, const std::string& name,
                    PageKind kind, const char* noun, const LinkOptions& options, LinkRun* run,
                    ProblemReporter* reporter) {
  std::string page;
  if (!files.read(files.context, index, &page, reporter))
    return;
  FoundReferences found;
  FindReferences(page, kind, run, &found);
  const std::vector<size_t> line_starts = LineStarts(page);
  unsigned long line = 0;
  unsigned long column = 0;
  if (!found.problem.empty()) {
    if (found.has_offset)
      PlaceOfByte(line_starts, found.problem_offset, &line, &column);
    ReportProblemAt(reporter, kProblemWarning, index, name.c_str(), line, column,
                    "links not checked: %s", found.problem.c_str());
  }
  if (found.javascript_unread) {
    ReportProblem(reporter, kProblemWarning, index, name.c_str(),
                  "links of its JavaScript not checked: %s", run->no_parser.c_str());
  }
  for (const PageReference& reference : found.references) {
    std::string target_name;
    const LinkTarget target = ResolveLink(name, reference.url, options.prefix, &target_name);
    std::string problem;
    std::string linked;
    if (target == kLinkOutsideRoot) {
      problem = "leads outside the root";
    } else if (target == kLinkToName && FindsFile(files, target_name, &linked)) {
      run->linked.insert(linked);
    } else if (target == kLinkToName && !Allowed(target_name, options)) {
      problem = std::string("names no ") + noun;
    }
    if (problem.empty())
      continue;
    PlaceOfByte(line_starts, reference.start, &line, &column);
    ReportProblemAt(reporter, kProblemError, index, name.c_str(), line, column, "link to '%s' %s",
                    reference.url.c_str(), problem.c_str());
  }
}

// An image's entries as the files of the check.
struct ImageFiles {
  ImageWalk* walk;
  ImageEntry entry;  // the one last named
  FoundNames found;
};

bool NameOfEntry(void* context, uint32_t index, std::string* name, ProblemReporter* reporter) {
  ImageFiles* image = static_cast<ImageFiles*>(context);
  if (!ReadEntryAt(image->walk, index, &image->entry)) {
    ReportProblem(reporter, kProblemError, kWholeImage, NULL, "cannot be read: %s",
                  image->walk->table.failed ? strerror(errno) : "it changed while it was read");
    return false;
  }
  *name = image->entry.name;
  return true;
}

// Reads the bytes of the entry last named into page, decompressed when it is
// gzip.  Returns false after reporting why it cannot.
bool ReadEntryPage(void* context, uint32_t index, std::string* page, ProblemReporter* reporter) {
  ImageFiles* image = static_cast<ImageFiles*>(context);
  ImageWalk* walk = image->walk;
  const ImageEntry& entry = image->entry;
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
  const char* problem = NULL;
  if (ReadLinkedPage(&bytes, entry.is_compressed != 0 && entry.be_decompressed != 0, page,
                     &problem))
    return true;
  ReportProblem(reporter, kProblemError, index, entry.name, "%s", problem);
  return false;
}

bool HasEntryNamed(void* context, const std::string& name) {
  ImageFiles* image = static_cast<ImageFiles*>(context);
  std::string& slot = image->found.slots[std::hash<std::string>()(name) % FoundNames::kSlots];
  if (slot == name)
    return true;
  if (!ImageHasEntryNamed(image->walk, name))
    return false;
  slot = name;
  return true;
}

}  // namespace

void CheckLinks(const LinkedFiles& files, const char* noun, const LinkOptions& options,
                ProblemReporter* reporter) {
  std::unique_ptr<LinkRun> run(new LinkRun);
  run->parser_started = false;
  run->parser = NULL;
  std::string name;
  bool readable = true;
  for (uint32_t index = 0; index < files.count && readable && !reporter->stopped; ++index) {
    readable = files.name_of(files.context, index, &name, reporter);
    const PageKind kind = KindOfPage(name);
    if (readable && kind != kOtherPage)
      CheckPageLinks(files, index, name, kind, noun, options, run.get(), reporter);
  }
  StopModuleParser(run->parser);
  if (!options.unlinked || !readable)
    return;
  // Every file that no page links to, but the root's index page, which a
  // browser opens first.
  for (uint32_t index = 0; index < files.count && !reporter->stopped; ++index) {
    if (!files.name_of(files.context, index, &name, reporter))
      return;
    if (run->linked.count(name) != 0 || name == options.prefix + "index.html" ||
        name == options.prefix + "index.htm") {
      continue;
    }
    ReportProblem(reporter, kProblemWarning, index, name.c_str(), "no page links to it");
  }
}

void CheckImageLinks(ImageWalk* walk, const LinkOptions& options, ProblemReporter* reporter) {
  std::unique_ptr<ImageFiles> image(new ImageFiles);
  image->walk = walk;
  const LinkedFiles files = {image.get(), walk->entry_count, NameOfEntry, ReadEntryPage,
                             HasEntryNamed};
  CheckLinks(files, "entry", options, reporter);
}

bool ReadLinkedPage(std::string* bytes, bool gzip, std::string* page, const char** problem) {
  // A page flagged as a copy that is no gzip stream (verify warns of such an
  // entry) is read as what it is.
  if (!gzip || !BeginsAsGzip(bytes->data(), bytes->size())) {
    page->swap(*bytes);
    return true;
  }
  switch (ExpandGzipCopy(bytes->data(), bytes->size(), kMaxLinkedPageSize, page)) {
    case kGzipExpanded:
      return true;
    case kGzipNotGzip:
      page->swap(*bytes);
      return true;
    case kGzipBroken:
      *problem = "links not checked: its gzip data cannot be decompressed";
      break;
    case kGzipTooLarge:
      *problem = "links not checked: more than 64 MiB decompressed";
      break;
    case kGzipOutOfMemory:
      *problem = "out of memory";
      break;
  }
  return false;
}
