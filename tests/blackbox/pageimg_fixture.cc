#include "pageimg_fixture.h"

#include <sys/stat.h>

#include <map>

std::vector<std::string> PageimgCommand() {
  return ProgramCommand("pageimg", PAGEIMG_PATH);
}

RunResult PageimgTest::Pageimg(const std::vector<std::string>& args, const std::string& dir,
                               const RunOptions& options) {
  return RunProgram(PageimgCommand(), args, dir.empty() ? dir_ : Path(dir), options);
}

RunResult PageimgTest::PageimgStdout(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> command = PageimgCommand();
  command.insert(command.end(), args.begin(), args.end());
  return RunProgram("/bin/sh", ShellScriptOver("exec \"$@\" 2>/dev/null", command),
                    dir.empty() ? dir_ : Path(dir));
}

RunResult PageimgTest::Tool(const std::vector<std::string>& args, const std::string& dir) {
  return RunProgram(ToolCommand(), args, dir.empty() ? dir_ : Path(dir));
}

RunResult PageimgTest::Pagepak(const std::string& dir) {
  return RunProgram(ProgramCommand("pagepak", PAGEPAK_PATH), {}, dir.empty() ? dir_ : Path(dir));
}

void PageimgTest::WriteIn(const std::string& dir, const std::string& name,
                          const std::string& content) {
  mkdir(Path(dir).c_str(), 0777);
  Write(dir + "/" + name, content);
}

std::string PageimgTest::CopySite(const std::string& dir) {
  for (const auto& file : ReadTree(EXAMPLE_SITE_DIR))
    WriteIn(dir, file.first, file.second);
  return Path(dir);
}

void PageimgTest::MakeSiteImages(const std::string& dir) {
  CopySite(dir);
  ASSERT_EQ(Tool({"site.ref"}, dir).exit_status, 0);
  ASSERT_EQ(Pagepak(dir).exit_status, 0);
}

std::vector<ImagePage> ExampleSitePages() {
  std::vector<ImagePage> pages;
  for (const auto& file : ReadTree(EXAMPLE_SITE_DIR)) {
    const std::string& name = file.first;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0)
      pages.push_back({name.substr(0, name.size() - 3), file.second, 1, 1});
  }
  return pages;
}
