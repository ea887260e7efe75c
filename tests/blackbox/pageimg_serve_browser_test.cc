// The example web UI in a real browser: headless Chromium shows
// example/webui served by pageimg serve from the image tool built, and the
// same files opened as a directory, as one picture; and the server answered
// every asset the page asked for with 200.  Then two sites whose paths are
// too long for the image, staged with short names: one laid out as a bundler
// lays its output out, and a real web UI from a Debian package, each the same
// picture served from its staged image as from its own tree by a plain
// static server, with no request that the tree answers refused by serve.
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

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

  // Has Chromium load url and write what it shows into dir_/shot, once the
  // page's scripts have had five seconds of its virtual time; returns its
  // end.
  RunResult Screenshot(const std::string& url, const std::string& shot) {
    return ChromiumScreenshot(chromium_, url, Path(shot), Path("profile-" + shot), dir_, 1000, 800);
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

  // Every asset that the page's load waits for was asked for and answered;
  // no request failed.  The icon is none of them: Chromium asks for it after
  // the load, when it will, and may take the picture and end before it has.
  const std::string log = ServeLog();
  for (const char* asset : {"index.html", "css/site.css", "js/app.js", "img/logo.svg"}) {
    EXPECT_NE(log.find(std::string("GET /") + asset + " 200 "), std::string::npos) << asset << "\n"
                                                                                   << log;
  }
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    EXPECT_NE(line.find(" 200 "), std::string::npos) << line;
}

// A site whose paths are too long for the image: laid out in site/, staged
// with args, and opened at page.
struct StagedSiteCase : TableCase {
  std::string (*lay_out)(const std::string& dir);  // "" once laid out in dir, else why not
  std::vector<std::string> args;
  std::string page;
  // Paths the tree must answer with 200: what shows that the page's scripts
  // and style sheets ran.
  std::vector<std::string> fetched;
};

// A bundler's output: hashed names in assets/ over 19 characters, static and
// dynamic imports, new URL(..., import.meta.url), srcset, image-set(),
// @import, a web manifest and an inline module.
std::string LayOutBundlersSite(const std::string& dir) {
  auto Svg = [](const std::string& colour) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\"><rect "
           "width=\"40\" height=\"40\" fill=\"" +
           colour + "\"/></svg>";
  };
  WriteTree(dir,
            {{"index.html",
              "<!doctype html><html><head><meta charset=utf-8>"
              "<link rel=manifest href=\"/site.webmanifest\">"
              "<link rel=stylesheet href=\"/assets/index-5e6f7a8b.css\">"
              "<script type=module src=\"/assets/index-4f3c2a1b.js\"></script></head><body>"
              "<div class=hero>hero</div>"
              "<img srcset=\"assets/logo-1a1a1a1a.svg 1x, assets/logo-2b2b2b2b.svg 2x\" "
              "src=\"assets/logo-1a1a1a1a.svg\">"
              "<img id=badge><p id=inline></p><p id=lazy></p>"
              "<script type=module>import {mark} from \"./assets/mark-9a8b7c6d.js\";"
              "mark(\"inline\");</script></body></html>\n"},
             {"site.webmanifest",
              "{\"name\": \"site\", \"start_url\": \"/index.html\", \"icons\": [{\"src\": "
              "\"/assets/icon-3c3c3c3c.svg\", \"sizes\": \"any\"}]}\n"},
             {"assets/index-5e6f7a8b.css",
              "@import \"./theme-33333333.css\";\n"
              ".hero { width: 200px; height: 60px; background-image: "
              "image-set(\"hero-44444444.svg\" 1x); }\n"},
             {"assets/theme-33333333.css", "body { background: #f4e8c1; font-size: 20px; }\n"},
             {"assets/index-4f3c2a1b.js",
              "import {mark} from \"./mark-9a8b7c6d.js\";\n"
              "document.getElementById(\"badge\").src = new URL(\"./badge-66666666.svg\", "
              "import.meta.url);\n"
              "import(\"./lazy-77777777.js\").then((lazy) => lazy.show());\n"
              "mark(\"module\");\n"},
             {"assets/mark-9a8b7c6d.js",
              "export function mark(where) {\n"
              "  const p = document.getElementById(where === \"inline\" ? \"inline\" : \"lazy\");\n"
              "  p.textContent += where + \" \";\n}\n"},
             {"assets/lazy-77777777.js",
              "export function show() {\n"
              "  document.getElementById(\"lazy\").textContent += \"lazy\";\n}\n"},
             {"assets/index-4f3c2a1b.js.map", "{\"version\": 3}"},
             {"assets/logo-1a1a1a1a.svg", Svg("#3366cc")},
             {"assets/logo-2b2b2b2b.svg", Svg("#cc3366")},
             {"assets/hero-44444444.svg", Svg("#33cc66")},
             {"assets/badge-66666666.svg", Svg("#cc9933")},
             {"assets/icon-3c3c3c3c.svg", Svg("#000000")}});
  return "";
}

// noVNC's web client as Debian packages it: ES modules in a tree of 116
// files, 71 of their paths too long for the image.
const char kNoVncDir[] = "/usr/share/novnc";

std::string LayOutNoVnc(const std::string& dir) {
  if (access((std::string(kNoVncDir) + "/vnc.html").c_str(), F_OK) != 0)
    return "novnc is not installed (scripts/deps test installs it)";
  WriteTree(dir, ReadTree(kNoVncDir));
  return "";
}

const StagedSiteCase kStagedSiteCases[] = {
    {{"ABundlersOutput"},
     LayOutBundlersSite,
     {"--short-names", "--exclude", "*.map"},
     "index.html",
     {"/assets/lazy-77777777.js", "/assets/badge-66666666.svg", "/assets/hero-44444444.svg",
      "/assets/theme-33333333.css", "/assets/logo-1a1a1a1a.svg"}},
    {{"ADebianWebClient"},
     LayOutNoVnc,
     {"--short-names", "--image-only-files", "**", "--exclude", "/utils/"},
     "vnc.html",
     {"/app/ui.js", "/core/rfb.js", "/vendor/pako/lib/zlib/inflate.js", "/app/styles/base.css"}},
};

// The status each path was answered with, from the log of pageimg serve
// ("GET /x 200 12") or of Python's http.server ('... "GET /x HTTP/1.1" 200 -').
std::map<std::string, std::string> Answers(const std::string& log, bool python) {
  std::map<std::string, std::string> answers;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(python && line.find("\"GET ") != std::string::npos
                                 ? line.substr(line.find("\"GET ") + 1)
                                 : line);
    std::string method, path, status;
    words >> method >> path >> status;
    if (python)
      words >> status;
    if (method == "GET")
      answers[path] = status;
  }
  return answers;
}

class StagedSiteInTheBrowser : public PageimgServeBrowserTest,
                               public ::testing::WithParamInterface<StagedSiteCase> {
 protected:
  void TearDown() override {
    if (static_server_.pid >= 0)
      StopServer(&static_server_, SIGKILL, 20);
    PageimgServeBrowserTest::TearDown();
  }

  ServerProcess static_server_;
};

TEST_P(StagedSiteInTheBrowser, LooksAsFromItsOwnTreeAndMissesNothingTheTreeGives) {
  const StagedSiteCase& site = GetParam();
  const std::string python = "/usr/bin/python3";
  if (access(python.c_str(), X_OK) != 0)
    GTEST_SKIP() << "no python3 for the plain static server (scripts/deps test installs it)";
  if (FindOnPath("node").empty() && FindOnPath("nodejs").empty())
    GTEST_SKIP() << "no node to read JavaScript (scripts/deps example installs nodejs)";
  const std::string why = site.lay_out(Path("site"));
  if (!why.empty())
    GTEST_SKIP() << why;
  std::vector<std::string> args = {"stage"};
  args.insert(args.end(), site.args.begin(), site.args.end());
  args.insert(args.end(), {"-o", "out", "site"});
  const RunResult stage = Pageimg(args);
  ASSERT_EQ(stage.exit_status, 0) << stage.output;
  ASSERT_EQ(Tool({"pages.ref"}, "out").exit_status, 0);
  const RunResult links = Pageimg({"verify", "hp_merge", "--links"}, "out");
  EXPECT_EQ(links.exit_status, 0) << links.output;

  RunResult ended;
  ASSERT_TRUE(StartServer({python, "-u", "-m", "http.server"}, {"--bind", "127.0.0.1", "0"},
                          Path("site"), Path("static.log"), 20, &static_server_, &ended))
      << ended.output;
  const size_t url_at = static_server_.first_line.find("(http://");
  ASSERT_NE(url_at, std::string::npos) << static_server_.first_line;
  const std::string static_url = static_server_.first_line.substr(
      url_at + 1, static_server_.first_line.find(')', url_at) - url_at - 1);
  const RunResult from_tree = Screenshot(static_url + site.page, "tree.png");
  if (from_tree.exit_status != 0 || access(Path("tree.png").c_str(), F_OK) != 0)
    GTEST_SKIP() << "Chromium cannot start: " << from_tree.output;
  const std::string url = StartServe({"hp_merge"}, "out");
  ASSERT_FALSE(url.empty());
  const RunResult served = Screenshot(url + site.page, "served.png");
  ASSERT_EQ(served.exit_status, 0) << served.output;
  EXPECT_EQ(StopServe().exit_status, 0);
  StopServer(&static_server_, SIGTERM, 20);

  const std::string picture = Read("tree.png");
  EXPECT_GT(picture.size(), 1000u);
  EXPECT_TRUE(Read("served.png") == picture)
      << "the screenshots differ: " << Path("tree.png") << ", " << Path("served.png");
  const std::map<std::string, std::string> tree = Answers(Read("static.log"), true);
  const std::map<std::string, std::string> image = Answers(ServeLog(), false);
  for (const std::string& path : site.fetched)
    EXPECT_EQ(tree.count(path) > 0 ? tree.at(path) : "not asked", "200") << path;
  // The image refused none of the files the tree gave.  (How many each gave
  // may differ by the icon, which Chromium asks for when it will.)
  for (const auto& answer : image) {
    if (answer.second != "404")
      continue;
    const auto from_tree_answer = tree.find(answer.first);
    EXPECT_TRUE(from_tree_answer == tree.end() || from_tree_answer->second != "200")
        << answer.first << " is answered 404 from the image, 200 from the tree";
  }
}

INSTANTIATE_TEST_SUITE_P(PageimgStage, StagedSiteInTheBrowser,
                         ::testing::ValuesIn(kStagedSiteCases), CaseTitle<StagedSiteCase>);

}  // namespace
