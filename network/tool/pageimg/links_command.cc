// pageimg links LIST [--prefix P] [--allow GLOB]... [--unlinked]: the links of
// a reference list's pages checked in their files as written, before a build
// minifies or compresses them, so that each problem stands at a line and
// column of a file the user edits, named by its path from the list's
// directory: every link must name a page of the list, as verify --links
// checks an image's.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "http/reference_list.h"
#include "http/run_plan.h"
#include "io/path.h"
#include "io/stream_io.h"
#include "pageimg/command/command.h"
#include "pageimg/command/counted_text.h"
#include "pageimg/command/printable_text.h"
#include "pageimg/links/link_check.h"
#include "pageimg/list_plan.h"

namespace {

struct LinksOptions {
  std::string list;
  LinkOptions link_options;
};

const char kGzipSuffix[] = ".gz";

// One page of the list: its page name, the file its links are read in (by
// its path from the working directory), and whether that file is a gzip
// copy read decompressed.
struct ListedPage {
  std::string name;
  std::string file;
  bool gzip;
};

struct ListedPages {
  std::vector<ListedPage> pages;
  std::set<std::string> names;
};

bool IsRegularFile(const std::string& path) {
  uint64_t length = 0;
  FILE* stream = OpenBlockInput(path.c_str(), &length);
  if (stream == NULL)
    return false;
  fclose(stream);
  return true;
}

// The pages of every record that gives an image entry, each source found
// from the list's directory dir.  A source X.gz is read in its page X where
// X lies beside it, the file the user edits and the build makes X.gz from;
// else a source with both flags set that begins as gzip is read
// decompressed, as verify --links reads such an entry.
ListedPages PagesOfList(const RunPlan& plan, const std::string& dir) {
  ListedPages listed;
  for (size_t i = 0; i < plan.record_count; ++i) {
    if (!GivesImageEntry(plan.records[i]))
      continue;
    const std::string source = PlannedWord(plan, i, kSourceField);
    // tool run in dir reads an absolute source as it is.
    const bool absolute = !source.empty() && IsPathSeparator(source[0]);
    ListedPage page = {PlannedWord(plan, i, kPageNameField),
                       absolute ? source : JoinPath(dir, source), false};
    const size_t suffix = strlen(kGzipSuffix);
    const std::string beside =
        page.file.size() > suffix ? page.file.substr(0, page.file.size() - suffix) : std::string();
    if (!beside.empty() && page.file.compare(beside.size(), suffix, kGzipSuffix) == 0 &&
        IsRegularFile(beside)) {
      page.file = beside;
    } else {
      page.gzip = FlagValue(PlannedWord(plan, i, kCompressFlagField)) != 0 &&
                  FlagValue(PlannedWord(plan, i, kDecompressFlagField)) != 0;
    }
    listed.names.insert(page.name);
    listed.pages.push_back(page);
  }
  return listed;
}

bool NameOfPage(void* context, uint32_t index, std::string* name, ProblemReporter*) {
  *name = static_cast<ListedPages*>(context)->pages[index].name;
  return true;
}

// Sets *bytes to the whole of the file at path, at most limit bytes.
// Returns why it cannot, or "".
std::string ReadWholeFile(const std::string& path, size_t limit, std::string* bytes) {
  uint64_t length = 0;
  errno = 0;
  FILE* stream = OpenBlockInput(path.c_str(), &length);
  if (stream == NULL)
    return std::string("cannot be read: ") + strerror(errno != 0 ? errno : EINVAL);
  std::string why;
  if (length > limit) {
    why = "more than 64 MiB";
  } else {
    bytes->assign(static_cast<size_t>(length), '\0');
    if (fread(&(*bytes)[0], 1, bytes->size(), stream) != bytes->size())
      why = std::string("cannot be read: ") + strerror(ferror(stream) ? errno : EIO);
  }
  fclose(stream);
  return why;
}

bool ReadPage(void* context, uint32_t index, std::string* page, ProblemReporter* reporter) {
  const ListedPage& listed = static_cast<ListedPages*>(context)->pages[index];
  std::string bytes;
  const std::string why = ReadWholeFile(listed.file, kMaxLinkedPageSize, &bytes);
  const char* problem = NULL;
  if (why.empty() && ReadLinkedPage(&bytes, listed.gzip, page, &problem))
    return true;
  ReportProblem(reporter, kProblemError, index, listed.name.c_str(), "%s",
                why.empty() ? problem : ("links not checked: " + why).c_str());
  return false;
}

bool HasPage(void* context, const std::string& name) {
  return static_cast<ListedPages*>(context)->names.count(name) > 0;
}

struct Printer {
  const ListedPages* listed;
  const std::string* list;
};

// "FILE:LINE:COLUMN: text" at a place in a page's file, "FILE: text" for the
// file as a whole, "LIST: text" for the run; "warning: " before a warning's.
void PrintProblem(void* context, const ImageProblem& problem) {
  const Printer* printer = static_cast<Printer*>(context);
  std::string line = problem.entry == kWholeImage
                         ? *printer->list
                         : printer->listed->pages[static_cast<size_t>(problem.entry)].file;
  line = PrintableText(line);
  if (problem.line > 0)
    line += ":" + std::to_string(problem.line) + ":" + std::to_string(problem.column);
  line += problem.severity == kProblemError ? ": " : ": warning: ";
  printf("%s%s\n", line.c_str(), PrintableText(problem.text).c_str());
}

int RunLinks(const LinksOptions& options) {
  RunPlan plan;
  StartRunPlan(&plan);
  if (!PlanList(options.list, &plan)) {
    FreeRunPlan(&plan);
    return kExitUsage;
  }
  std::string dir;
  std::string list_name;
  SplitPath(options.list.c_str(), &dir, &list_name);
  ListedPages listed = PagesOfList(plan, dir);
  FreeRunPlan(&plan);
  const LinkedFiles files = {&listed, static_cast<uint32_t>(listed.pages.size()), NameOfPage,
                             ReadPage, HasPage};
  Printer printer = {&listed, &options.list};
  ProblemReporter reporter = {PrintProblem, &printer, 0, 0, 0, false};
  CheckLinks(files, "page", options.link_options, &reporter);
  printf("%s: %s, %s, %s\n", PrintableText(options.list).c_str(),
         Counted(listed.pages.size(), "page", "pages").c_str(),
         Counted(reporter.errors, "error", "errors").c_str(),
         Counted(reporter.warnings, "warning", "warnings").c_str());
  return reporter.errors > 0 ? kExitProblems : kExitClean;
}

}  // namespace

void SetUpLinksCommand(CLI::App* subcommand, CommandOptions* given) {
  LinksOptions& options = given->emplace<LinksOptions>();
  subcommand->add_option("LIST", options.list, "The reference list")->required();
  subcommand->add_option("--prefix", options.link_options.prefix,
                         "What a link's leading '/' stands for: the prefix the page names begin "
                         "with (without it, the names' root: /css/a.css names css/a.css)");
  subcommand->add_option("--allow", options.link_options.allow,
                         "A glob (fnmatch, '*' matching '/' too) of resolved names that need no "
                         "page: what the firmware serves itself, such as forms and CGI; may be "
                         "repeated");
  subcommand->add_flag("--unlinked", options.link_options.unlinked,
                       "Also warn of every page that no page links to (but the root's "
                       "index.html or index.htm)");
  subcommand->footer(
      "The links are those verify --links finds, in the files the records' sources name,\n"
      "from the list's directory, as tool run there reads them: a source X.gz in its page X\n"
      "where X lies beside it, the file that is edited and the copy is made from, and\n"
      "otherwise, with both flags set, decompressed.  Each problem names that file, by its\n"
      "path from the working directory: \"FILE:LINE:COLUMN: text\" (columns in bytes, from\n"
      "1), \"warning: \" before a warning's text.  Exit status: 0 no errors (warnings\n"
      "allowed), 1 errors, 2 usage error or LIST cannot be opened.");
}

int RunLinksCommand(const CommandOptions& options) {
  return RunLinks(std::any_cast<const LinksOptions&>(options));
}
