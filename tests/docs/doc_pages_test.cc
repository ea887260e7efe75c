// The README and the pages of docs/ as their sources: every file they link
// and every path of the source tree they name in backticks exists, so that a
// file moved or renamed takes its docs along, and every cmake and make
// snippet is the example firmware's own lines, which the integration tests
// build.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir_test.h"
#include "scratch_files.h"

namespace {

// The folders at the root of the source tree that the docs name paths in.
const char* const kTopFolders[] = {"network/", "tests/",   "cmake/", "example/",
                                   "bench/",   "scripts/", "docs/",  "fuzz/"};

// text without its fenced code blocks, whose backticks quote no path.
std::string WithoutFencedBlocks(const std::string& text) {
  std::istringstream lines(text);
  std::string kept;
  bool fenced = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 3, "```") == 0)
      fenced = !fenced;
    else if (!fenced)
      kept += line + "\n";
  }
  return kept;
}

// The path of the source tree that code names, or "": one that begins with
// a folder at the root, or an include as the programs write it, in quotes
// and from network/tool ("io/replacement.h").
std::string TreePathOf(const std::string& code) {
  if (code.find_first_of(" *<>") != std::string::npos)
    return "";
  if (code.size() > 2 && code.front() == '"' && code.back() == '"' &&
      code.find('/') != std::string::npos)
    return "network/tool/" + code.substr(1, code.size() - 2);
  for (const char* folder : kTopFolders) {
    if (code.compare(0, strlen(folder), folder) == 0)
      return code;
  }
  return "";
}

// The markdown pages of the docs, by path relative to the source tree.
std::vector<std::string> DocPages() {
  std::vector<std::string> pages = {"README.md"};
  std::vector<std::string> names;
  EXPECT_TRUE(ListDir(PROJECT_SOURCE "/docs", &names));
  for (const std::string& name : names) {
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0)
      pages.push_back("docs/" + name);
  }
  return pages;
}

TEST(DocPages, EveryLinkedFileAndNamedPathExists) {
  const std::vector<std::string> pages = DocPages();
  EXPECT_GT(pages.size(), 1u) << "docs/ holds no page";
  static const std::regex kLink(R"(\]\(([^)\s]+)\))");
  static const std::regex kCode("`([^`\n]+)`");
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    const std::string text = WithoutFencedBlocks(ReadFileOrAddFailure(PROJECT_SOURCE "/" + page));
    const std::string page_dir = page.find('/') == std::string::npos ? "" : "docs/";
    for (std::sregex_iterator it(text.begin(), text.end(), kLink), end; it != end; ++it) {
      std::string target = (*it)[1];
      if (target.find("://") != std::string::npos || target[0] == '#')
        continue;
      target = target.substr(0, target.find('#'));
      EXPECT_TRUE(PathExists(PROJECT_SOURCE "/" + page_dir + target))
          << "the link " << target << " names no file";
    }
    for (std::sregex_iterator it(text.begin(), text.end(), kCode), end; it != end; ++it) {
      const std::string path = TreePathOf((*it)[1]);
      if (!path.empty()) {
        EXPECT_TRUE(PathExists(PROJECT_SOURCE "/" + path)) << path << " is no path of the tree";
      }
    }
  }
}

TEST(DocPages, SnippetsAreTheExamplesOwnLines) {
  const std::map<std::string, std::string> sources = {
      {"cmake", ReadFileOrAddFailure(PROJECT_SOURCE "/example/firmware/CMakeLists.txt")},
      {"make", ReadFileOrAddFailure(PROJECT_SOURCE "/example/firmware/Makefile")},
  };
  int snippets = 0;
  for (const std::string& page : DocPages()) {
    SCOPED_TRACE(page);
    const std::string text = ReadFileOrAddFailure(PROJECT_SOURCE "/" + page);
    for (const auto& source : sources) {
      const std::string fence = "\n```" + source.first + "\n";
      for (size_t at = text.find(fence); at != std::string::npos; at = text.find(fence, at)) {
        at += fence.size();
        size_t end = text.find("```", at);
        ASSERT_NE(end, std::string::npos);
        const std::string snippet = text.substr(at, end - at);
        EXPECT_NE(source.second.find(snippet), std::string::npos) << snippet;
        ++snippets;
      }
    }
  }
  EXPECT_GE(snippets, 2);
}

}  // namespace
