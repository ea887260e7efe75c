// The example web UI in a real browser: headless Chromium shows
// example/webui served by pageimg serve from the image tool built, and the
// same files opened as a directory, as one picture; and the server answered
// every asset the page asked for with 200.
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

// Chromium: PAGE_TOOLS_CHROMIUM, or chromium on PATH.
std::string ChromiumPath() {
  const char* given = getenv("PAGE_TOOLS_CHROMIUM");
  if (given != NULL && given[0] != '\0')
    return given;
  return FindOnPath("chromium");
}

class PageimgServeBrowserTest : public PageimgTest {
 protected:
  void SetUp() override {
    PageimgTest::SetUp();
    if (RunsWindowsBuilds())
      GTEST_SKIP() << "the Windows build has no serve";
    chromium_ = ChromiumPath();
    if (chromium_.empty())
      GTEST_SKIP() << "Chromium cannot start: no chromium on PATH and no PAGE_TOOLS_CHROMIUM";
  }

  // Has Chromium load url and write what it shows into dir_/shot; returns
  // its end.
  RunResult Screenshot(const std::string& url, const std::string& shot) {
    const std::string profile = Path("profile-" + shot);
    std::vector<std::string> args = {"--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile,
                                     "--screenshot=" + Path(shot),
                                     "--window-size=1000,800"};
    // Chromium's sandbox refuses to run as root.
    if (geteuid() == 0)
      args.push_back("--no-sandbox");
    args.push_back(url);
    RunOptions options;
    options.time_limit_seconds = 90;
    return RunProgram(chromium_, args, dir_, options);
  }

  std::string chromium_;
};

TEST_F(PageimgServeBrowserTest, WebUiFromTheImageLooksAsFromItsDirectory) {
  WriteTree(Path("webui"), ReadTree(EXAMPLE_WEBUI_DIR));
  const RunResult ref = Pageimg({"ref", "-o", "webui.ref", "."}, "webui");
  ASSERT_EQ(ref.exit_status, 0) << ref.output;
  ASSERT_EQ(Tool({"webui.ref"}, "webui").exit_status, 0);
  const RunResult verify = Pageimg({"verify", "hp_merge", "--list", "webui.ref"}, "webui");
  ASSERT_EQ(verify.exit_status, 0) << verify.output;

  const RunResult from_dir = Screenshot("file://" + Path("webui/index.html"), "dir.png");
  if (from_dir.exit_status != 0 || access(Path("dir.png").c_str(), F_OK) != 0)
    GTEST_SKIP() << "Chromium cannot start: " << from_dir.output;

  const std::string url = StartServe({"hp_merge"}, "webui");
  ASSERT_FALSE(url.empty());
  const RunResult served = Screenshot(url + "index.html", "served.png");
  ASSERT_EQ(served.exit_status, 0) << served.output;
  EXPECT_EQ(StopServe().exit_status, 0);

  const std::string picture = Read("dir.png");
  EXPECT_GT(picture.size(), 1000u);
  EXPECT_TRUE(Read("served.png") == picture)
      << "the screenshots differ: " << Path("dir.png") << ", " << Path("served.png");

  // Every asset of the page was asked for and answered whole; nothing else
  // was asked, nothing failed.
  const std::string log = ServeLog();
  for (const char* asset :
       {"index.html", "css/site.css", "js/app.js", "img/logo.svg", "img/favicon.ico"}) {
    EXPECT_NE(log.find(std::string("GET /") + asset + " 200 "), std::string::npos) << asset << "\n"
                                                                                   << log;
  }
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    EXPECT_NE(line.find(" 200 "), std::string::npos) << line;
}

}  // namespace
