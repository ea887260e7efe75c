/*
 * Gives each page of a site its name and its place in OUT, or a reason why it can have none.
 * NameStagedPages takes the pages in the tree's order and tests each for length, for the
 * short-name mark, for text ListWordProblem refuses and for a place already taken. A test runs
 * only while why is empty, so a page gets at most one problem, and NameTooLong may settle the
 * first by giving the page a short name in place.
 */
#include "pageimg/site/stage_names.h"

#include <string.h>

#include <map>

#include "http/record_fields.h"
#include "pageimg/site/page_names.h"
#include "pageimg/site/stage_output.h"

const char kStageListName[] = "pages.ref";
const char kStageNamesName[] = "names.json";

namespace {

const size_t kCopySuffixLength = strlen(kCopySuffix);

// The copy X.gz the walk found beside the page at path, or NULL.
const SiteFile* CopyBeside(const std::map<std::string, const SiteFile*>& files,
                           const std::string& path) {
  const auto copy = files.find(path + kCopySuffix);
  return copy != files.end() && copy->second->kind == kCopyBesideItsPage ? copy->second : NULL;
}

// Names page, whose page name P and path do not fit, or returns why not.
std::string NameTooLong(const StageNaming& naming, StagedPage* page) {
  const std::string too_long = PageNameTooLongText(page->page_name.size());
  // Tried before short names, so a page that is too long and matches a keep glob fails even with
  // short names on.
  if (AnyGlobMatches(naming.keep, page->path, false))
    return too_long + ", and " + OptionHint(naming, "--keep") + " keeps its name";
  if (!naming.short_names)
    return too_long + " (" + OptionHint(naming, "--short-names") + " gives it a short name)";
  std::string name;
  const std::string why = ShortPageName(naming.prefix, page->path, &name);
  if (!why.empty())
    return why;
  page->page_name = name;
  // The short name starts with the prefix, so cutting that off leaves a file name at OUT's top.
  page->out_path = name.substr(naming.prefix.size());
  page->renamed = true;
  return "";
}

}  // namespace

std::string OptionHint(const StageNaming& naming, const char* flag) {
  if (!naming.build_keywords)
    return flag;
  // Skips the leading dashes only; the loop turns the inner ones to underscores, so
  // "--short-names" becomes "SHORT_NAMES".
  std::string keyword = flag + strspn(flag, "-");
  for (char& c : keyword)
    c = c == '-' ? '_' : static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return keyword;
}

std::vector<StagedPage> NameStagedPages(const SiteTree& tree, const StageNaming& naming,
                                        std::vector<StageProblem>* problems) {
  std::map<std::string, const SiteFile*> files;
  for (const SiteFile& file : tree.files)
    files[file.path] = &file;
  std::vector<StagedPage> pages;
  // Which page each short name and each of stage's own names went to.
  std::map<std::string, std::string> taken = {
      {kStageListName, ""}, {kStageNamesName, ""}, {kStageRecordName, ""}};
  for (const SiteFile& file : tree.files) {
    if (file.kind != kSitePage)
      continue;
    StagedPage page{};
    page.walked = file;
    page.lone_copy = EndsWithSuffix(file.path, kCopySuffix);
    // A lone copy "a/x.js.gz" is named as the page inside it, "a/x.js".
    page.path =
        page.lone_copy ? file.path.substr(0, file.path.size() - kCopySuffixLength) : file.path;
    page.page_name = naming.prefix + page.path;
    page.out_path = page.path;
    page.renamed = false;
    const SiteFile* copy = page.lone_copy ? NULL : CopyBeside(files, page.path);
    page.copy_beside = copy != NULL;
    if (copy != NULL)
      page.copy = *copy;
    page.image_only = AnyGlobMatches(naming.image_only, page.path, false);
    std::string why;
    if (page.page_name.size() > kPageNameLongest) {
      why = NameTooLong(naming, &page);
    } else if (naming.short_names && page.path[0] == kShortNameMark) {
      why = std::string("a page name kept as it is may not begin with '") + kShortNameMark +
            "', which begins every short name (" + OptionHint(naming, "--short-names") + ")";
    }
    // Comes after any shortening, so it judges the name the page will really have.
    if (why.empty() && ListWordProblem(page.page_name) != NULL)
      why = std::string("the name holds ") + ListWordProblem(page.page_name);
    if (why.empty()) {
      // An empty value marks a name of stage's own; otherwise it is the path of the page that took
      // the place first, which the message names.
      const auto other = taken.find(page.out_path);
      if (other == taken.end()) {
        taken[page.out_path] = page.path;
      } else if (other->second.empty()) {
        why = "its page would be OUT/" + page.out_path + ", which is stage's own";
      } else {
        why = "its short name " + page.page_name + " is " + other->second +
              "'s too; keep one of them with " + OptionHint(naming, "--keep") + " or rename it";
      }
    }
    if (!why.empty()) {
      // Reports the path as walked, so a lone copy is shown with its suffix, as the user finds it
      // on disk.
      problems->push_back({file.path, why});
      continue;
    }
    pages.push_back(page);
  }
  return pages;
}
