/*
 * Runs the link checker over the files still lying in the site directory, and turns what it finds
 * into page notes and a summary line. CheckStagedLinks fills one SiteFiles and passes it as the
 * context of CheckLinks, whose callbacks take names, page text and answers about existence from
 * it. A file that cannot be read is reported through the same reporter as a bad link, so
 * NoteProblem makes a note of both.
 */
#include "pageimg/site/stage_links.h"

#include <set>

#include "pageimg/command/counted_text.h"
#include "pageimg/site/site_tree.h"

const char kLinksCheck[] = "LINKS";

namespace {

// The staged files, each named by its path below the site after P.
struct SiteFiles {
  const std::string* dir;
  const std::vector<StagedPage>* pages;
  // Runs parallel to pages, so one index serves both; named holds the same strings for lookup by
  // name.
  std::vector<std::string> names;
  std::set<std::string> named;
  std::vector<PageNote>* notes;
};

bool NameOfFile(void* context, uint32_t index, std::string* name, ProblemReporter*) {
  *name = static_cast<SiteFiles*>(context)->names[index];
  return true;
}

bool ReadFile(void* context, uint32_t index, std::string* page, ProblemReporter* reporter) {
  SiteFiles* files = static_cast<SiteFiles*>(context);
  const StagedPage& staged = (*files->pages)[index];
  std::string bytes;
  std::string why = ReadSiteFile(*files->dir, staged.walked, kMaxLinkedPageSize,
                                 "links not checked: more than 64 MiB", &bytes);
  if (why.empty()) {
    // A lone copy is read as verify --links reads an entry flagged gzip.
    const char* problem = NULL;
    // A false return must have set problem, since NULL cannot be assigned to why.
    if (ReadLinkedPage(&bytes, staged.lone_copy, page, &problem))
      return true;
    why = problem;
  }
  ReportProblem(reporter, kProblemError, index, files->names[index].c_str(), "%s", why.c_str());
  return false;
}

bool HasFile(void* context, const std::string& name) {
  return static_cast<SiteFiles*>(context)->named.count(name) > 0;
}

void NoteProblem(void* context, const ImageProblem& problem) {
  SiteFiles* files = static_cast<SiteFiles*>(context);
  const StagedPage& staged = (*files->pages)[static_cast<size_t>(problem.entry)];
  std::string place;
  if (problem.line > 0)
    place = ":" + std::to_string(problem.line) + ":" + std::to_string(problem.column);
  files->notes->push_back(
      {staged.walked.path, place, problem.text, problem.severity == kProblemError, kLinksCheck});
}

}  // namespace

std::string CheckStagedLinks(const std::string& dir, const std::vector<StagedPage>& pages,
                             const LinkOptions& options, std::vector<PageNote>* notes) {
  SiteFiles files = {&dir, &pages, {}, {}, notes};
  for (const StagedPage& page : pages) {
    // Built from path, not page_name, so a link must use the name a page had before any
    // shortening.
    files.names.push_back(options.prefix + page.path);
    files.named.insert(options.prefix + page.path);
  }
  const LinkedFiles linked = {&files, static_cast<uint32_t>(pages.size()), NameOfFile, ReadFile,
                              HasFile};
  ProblemReporter reporter = {NoteProblem, &files, 0, 0, 0, false};
  CheckLinks(linked, "file", options, &reporter);
  return std::string(kLinksCheck) + ": " + Counted(pages.size(), "page", "pages") + ", " +
         Counted(reporter.errors, "error", "errors") + ", " +
         Counted(reporter.warnings, "warning", "warnings");
}
