/*
 * Lists the walked directories, then the files taken, and makes from that one list both the
 * target's rule and the empty rules, held apart until the end because the target's rule is a
 * single continued line.
 */
#include "pageimg/site/site_deps.h"

#include <utility>

#include "io/depfile_word.h"
#include "io/path.h"

std::string SiteDepsText(const std::string& target, const std::string& dir, const SiteTree& tree,
                         std::vector<DepsRefusal>* refused) {
  // Each prerequisite's path below the site, and its name.
  std::vector<std::pair<std::string, std::string>> prerequisites;
  for (const std::string& directory : tree.directories) {
    // The root's path is empty and stands for dir itself; any other loses its last byte, its
    // closing '/': "css/" is joined as "css".
    prerequisites.push_back(
        {directory,
         directory.empty() ? dir : JoinPath(dir, directory.substr(0, directory.size() - 1))});
  }
  for (const SiteFile& file : tree.files) {
    if (file.kind == kSitePage || file.kind == kCopyBesideItsPage)
      prerequisites.push_back({file.path, JoinPath(dir, file.path)});
  }
  std::string text = DepfileWord(target) + ":";
  std::string rules;
  for (const auto& prerequisite : prerequisites) {
    const std::string why = DepfileRefusal(prerequisite.second);
    if (!why.empty()) {
      refused->push_back({prerequisite.first, why});
      // Neither text nor rules gets the name, so only refused tells the caller that the result is
      // incomplete.
      continue;
    }
    const std::string word = DepfileWord(prerequisite.second);
    text += " \\\n  " + word;
    rules += "\n" + word + ":\n";
  }
  return text + "\n" + rules;
}
