// The forms of reference that pageimg stage rewrites, run as built: each row
// a site of a page and the files it names, one of them (or the page itself)
// at a path too long for the image's names, staged with --short-names, and
// the staged page's bytes whole.  In a row's expected bytes "{PATH}" stands
// for the new name of the site's PATH below the prefix "/", as names.json
// gives it: the names themselves are the stage suite's.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

// A row of the table below, filled in by position: the first braces hold the TableCase base, then
// come the fields in this order. Moving or inserting a field therefore changes the meaning of
// every row. A row that stops after expected leaves needs_node false.
struct ReferenceFormCase : TableCase {
  std::vector<std::pair<std::string, std::string>> site;  // each path below site/, and its bytes
  // Spelled exactly as in site, since it serves both as the key looked up in names.json and, where
  // the page keeps its name, as its path below out/.
  std::string page;                                       // the one whose staging is compared
  // A placeholder names the file below site/ and not the reference as the page writes it: a link
  // to "dashboard-0a1b2c3d/" is expected as the new name of dashboard-0a1b2c3d/index.html. What
  // stands before the new name, such as "./", "../" or "/", is written out in the row.
  std::string expected;
  // Needed even where the page compared has no script of its own but the site holds a module:
  // without node, stage warns that the module's JavaScript was left as it was, and the test
  // accepts no warning.
  bool needs_node = false;  // JavaScript is read
};

// Joins the fixture that runs pageimg with gtest's parameter interface, so that the single TEST_P
// below runs once for each row and reads its row through GetParam().
class PageimgStageReferencesTest : public PageimgTest,
                                   public ::testing::WithParamInterface<ReferenceFormCase> {
 protected:
  void SetUp() override {
    // The override hides the base's SetUp, which must be called by hand. It comes before the skip
    // because gtest runs TearDown for a skipped test too.
    PageimgTest::SetUp();
    // A skip raised in SetUp keeps the test body from running, so no row has to ask about Windows
    // itself.
    if (RunsWindowsBuilds())
      GTEST_SKIP() << "the Windows build's stage has no --short-names: it renames, and gumbo, "
                      "which the rewriter that follows the references needs, has no MinGW-w64 "
                      "package";
  }

  // expected, each "%{PATH}" replaced by PATH's new name without the prefix.
  std::string WithNewNames(const std::string& expected, const nlohmann::json& names) {
    std::string text;
    // Each turn copies the literal text up to the next placeholder and then the new name. For
    // "src=%{assets/logo-0a1b2c3d.png}>", open is 4 and close 30, so the path is the 24 characters
    // from 6, and the next turn starts at 31 with ">".
    for (size_t at = 0; at < expected.size();) {
      // Both characters are searched for, so the plain braces of CSS, JSON and JavaScript in the
      // expected bytes stay literal text.
      const size_t open = expected.find("%{", at);
      // With no opening found, close takes npos from open, so the one test below covers both a
      // missing opening and a missing end. The first '}' ends a placeholder, so a path in a row
      // cannot contain one.
      const size_t close = open == std::string::npos ? open : expected.find('}', open);
      if (close == std::string::npos) {
        // The rest has no complete placeholder and is copied as it stands, an unclosed "%{"
        // included.
        text += expected.substr(at);
        break;
      }
      const std::string path = expected.substr(open + 2, close - open - 2);
      text += expected.substr(at, open - at);
      // The lookup has to come first: operator[] on a const json object has undefined behaviour
      // for a key that is not there.
      if (names.contains(path)) {
        // Drops the "/" that the run's --prefix puts before each new name. The one character cut
        // here and the prefix given to stage must change together.
        text += names[path].get<std::string>().substr(1);
      } else {
        // ADD_FAILURE is not fatal and may stand in a function that returns a value, where an
        // ASSERT may not. The loop goes on with nothing in the placeholder's place, so every path
        // of the row that was not renamed is reported.
        ADD_FAILURE() << path << " was not renamed";
      }
      at = close + 1;
    }
    return text;
  }
};

// Looks for the program under either of two names at fixed paths and does not search PATH: a node
// installed elsewhere counts as absent, and the rows that need it are skipped.
bool HasNode() {
  return access("/usr/bin/node", X_OK) == 0 || access("/usr/bin/nodejs", X_OK) == 0;
}

// Lays out the row's site, stages it, finds under which name the page went into out/, and compares
// that file whole. Occurrences of the old path that are no reference, such as in a CSS comment, a
// div's data attribute or a plain JavaScript string, stand unchanged in the expected bytes, so
// rewriting one of them fails the row.
TEST_P(PageimgStageReferencesTest, RewritesTheReferenceAndNoOtherByte) {
  const ReferenceFormCase& test_case = GetParam();
  if (test_case.needs_node && !HasNode())
    GTEST_SKIP() << "no node to read JavaScript (scripts/deps example installs nodejs)";
  for (const auto& file : test_case.site) {
    const std::string path = "site/" + file.first;
    // Makes the parents a nested path needs, "site/css" for css/site.css. Directories already
    // there are no error, so several files may share one.
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + path).parent_path());
    Write(path, file.second);
  }
  RunResult run = Pageimg({"stage", "--short-names", "--prefix", "/", "-o", "out", "site"});
  // Fatal, because a failed run leaves no names.json or staged page for the steps below to read.
  ASSERT_EQ(run.exit_status, 0) << run.output;
  // Exit status 0 is not enough: stage also exits 0 when it leaves references alone, as in a
  // module it cannot parse, and says so only in a warning.
  EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
  // The false turns exceptions off: text that is no JSON gives a discarded value, which the next
  // line reports as a failed check instead of an exception ending the test.
  const nlohmann::json names = nlohmann::json::parse(Read("out/names.json"), nullptr, false);
  ASSERT_TRUE(names.is_object());
  // The page itself may have been renamed. docs/guide/getting-started.html is 32 characters with
  // its "/", more than the 19 an entry holds, so it moves to the top of out/ and its "../a.png"
  // must become "./docs/a.png". A page such as index.html is not in names.json and is read at its
  // own path.
  const std::string staged_as = names.contains(test_case.page)
                                    ? names[test_case.page].get<std::string>().substr(1)
                                    : test_case.page;
  EXPECT_EQ(Read("out/" + staged_as), WithNewNames(test_case.expected, names));
}

// A long name the rows rename, 24 characters after "/".
const char kImage[] = "assets/logo-0a1b2c3d.png";

// The title in each row's first braces is what CaseTitle has to name the test by; gtest wants such
// names unique within the suite and made of letters, digits and underscores. A new row needs at
// least one path too long for the image if it is to show a rename, and true at its end if its site
// holds JavaScript that stage reads.
INSTANTIATE_TEST_SUITE_P(
    Forms, PageimgStageReferencesTest,
    ::testing::Values(
        ReferenceFormCase{
            {"EveryUrlAttributeOfHtml"},
            {{"index.html",
              "<html manifest=\"assets/logo-0a1b2c3d.png\"><a href='assets/logo-0a1b2c3d.png'>a</a>"
              "<img src=assets/logo-0a1b2c3d.png><video poster=\"assets/logo-0a1b2c3d.png\">"
              "</video><form action=\"assets/logo-0a1b2c3d.png\"><button "
              "formaction=\"assets/logo-0a1b2c3d.png\"></button></form><object "
              "data=\"assets/logo-0a1b2c3d.png\"></object><menuitem "
              "icon=\"assets/logo-0a1b2c3d.png\"><div data=\"assets/logo-0a1b2c3d.png\"></div>"},
             {kImage, "PNG"}},
            "index.html",
            "<html manifest=\"%{assets/logo-0a1b2c3d.png}\"><a "
            "href='%{assets/logo-0a1b2c3d.png}'>a</a>"
            "<img src=%{assets/logo-0a1b2c3d.png}><video poster=\"%{assets/logo-0a1b2c3d.png}\">"
            "</video><form action=\"%{assets/logo-0a1b2c3d.png}\"><button "
            "formaction=\"%{assets/logo-0a1b2c3d.png}\"></button></form><object "
            "data=\"%{assets/logo-0a1b2c3d.png}\"></object><menuitem "
            "icon=\"%{assets/logo-0a1b2c3d.png}\"><div data=\"assets/logo-0a1b2c3d.png\"></div>"},
        ReferenceFormCase{
            {"SrcsetCandidatesAndTheirDescriptors"},
            {{"index.html",
              "<img srcset=\"assets/logo-0a1b2c3d.png 1x,\n  /assets/logo-0a1b2c3d.png?x=2 2x\">"
              "<link rel=preload as=image imagesrcset=\"assets/logo-0a1b2c3d.png 480w\">"},
             {kImage, "PNG"}},
            "index.html",
            "<img srcset=\"%{assets/logo-0a1b2c3d.png} 1x,\n  /%{assets/logo-0a1b2c3d.png}?x=2 "
            "2x\">"
            "<link rel=preload as=image imagesrcset=\"%{assets/logo-0a1b2c3d.png} 480w\">"},
        ReferenceFormCase{
            {"ModulePreloadAndMetaRefresh"},
            {{"index.html",
              "<link rel=modulepreload href=\"./assets/index-4f3c2a1b.js\">"
              "<meta http-equiv=\"refresh\" content=\"5; url='assets/index-4f3c2a1b.js#top'\">"},
             {"assets/index-4f3c2a1b.js", "export default 1;\n"}},
            "index.html",
            "<link rel=modulepreload href=\"./%{assets/index-4f3c2a1b.js}\">"
            "<meta http-equiv=\"refresh\" content=\"5; url='%{assets/index-4f3c2a1b.js}#top'\">",
            true},
        ReferenceFormCase{
            {"StyleAttributeAndStyleElement"},
            {{"index.html",
              "<p style=\"background: url(&quot;assets/logo-0a1b2c3d.png&quot;)\">p</p>\n"
              "<style>\n/* url(assets/logo-0a1b2c3d.png) */ a { b: url(assets/logo-0a1b2c3d.png) }"
              "</style>"},
             {kImage, "PNG"}},
            "index.html",
            "<p style=\"background: url(&quot;%{assets/logo-0a1b2c3d.png}&quot;)\">p</p>\n"
            "<style>\n/* url(assets/logo-0a1b2c3d.png) */ a { b: url(%{assets/logo-0a1b2c3d.png}) }"
            "</style>"},
        ReferenceFormCase{
            {"InlineModuleAndImportMap"},
            {{"index.html",
              "<script type=importmap>{\"imports\": {\"app\": \"./assets/index-4f3c2a1b.js\", "
              "\"/assets/index-4f3c2a1b.js\": \"/assets/index-4f3c2a1b.js\"}}</script>\n"
              "<script type=module>import 'app'; import './assets/index-4f3c2a1b.js';</script>"},
             {"assets/index-4f3c2a1b.js", "export default 1;\n"}},
            "index.html",
            "<script type=importmap>{\"imports\": {\"app\": \"./%{assets/index-4f3c2a1b.js}\", "
            "\"/%{assets/index-4f3c2a1b.js}\": \"/%{assets/index-4f3c2a1b.js}\"}}</script>\n"
            "<script type=module>import 'app'; import './%{assets/index-4f3c2a1b.js}';</script>",
            true},
        ReferenceFormCase{
            {"StyleSheetUrlImportAndImageSet"},
            {{"css/site.css",
              "@import \"../assets/theme-0a1b2c3d.css\" screen;\n"
              "a { b: url( '../assets/logo-0a1b2c3d.png' ); c: image-set(\"../"
              "assets/logo-0a1b2c3d.png\" 1x, url(../assets/logo-0a1b2c3d.png) 2x) }"},
             {"assets/theme-0a1b2c3d.css", "p {}"},
             {kImage, "PNG"}},
            "css/site.css",
            "@import \"../%{assets/theme-0a1b2c3d.css}\" screen;\n"
            "a { b: url( '../%{assets/logo-0a1b2c3d.png}' ); c: image-set(\"../"
            "%{assets/logo-0a1b2c3d.png}\" 1x, url(../%{assets/logo-0a1b2c3d.png}) 2x) }"},
        ReferenceFormCase{
            {"SvgHrefXlinkHrefAndUrl"},
            {{"img/icons.svg",
              "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image href=\"../assets/"
              "logo-0a1b2c3d.png\"/><use xlink:href=\"../assets/logo-0a1b2c3d.png#a\"/><rect "
              "fill=\"url(../assets/logo-0a1b2c3d.png#g)\"/></svg>\n"},
             {kImage, "PNG"}},
            "img/icons.svg",
            "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image "
            "href=\"../%{assets/logo-0a1b2c3d.png}"
            "\"/><use xlink:href=\"../%{assets/logo-0a1b2c3d.png}#a\"/><rect "
            "fill=\"url(../%{assets/logo-0a1b2c3d.png}#g)\"/></svg>\n"},
        ReferenceFormCase{
            {"WebManifestIconsStartUrlAndScope"},
            {{"app/m.webmanifest",
              "{\n  \"name\": \"icons/launcher-0a1b2c3d.png\",\n  \"start_url\": "
              "\"./start-page-0a1b2c3d.html?standalone\",\n  \"scope\": \"./\",\n  \"icons\": "
              "[{\"src\": \"icons\\/launcher-0a1b2c3d.png\", \"sizes\": \"48x48\"}]\n}\n"},
             {"app/start-page-0a1b2c3d.html", "<p>start</p>"},
             {"app/icons/launcher-0a1b2c3d.png", "PNG"}},
            "app/m.webmanifest",
            "{\n  \"name\": \"icons/launcher-0a1b2c3d.png\",\n  \"start_url\": "
            "\"../%{app/start-page-0a1b2c3d.html}?standalone\",\n  \"scope\": \"./\",\n  "
            "\"icons\": "
            "[{\"src\": \"../%{app/icons/launcher-0a1b2c3d.png}\", \"sizes\": \"48x48\"}]\n}\n"},
        ReferenceFormCase{
            {"ModuleImportsExportsImportCallsAndNewUrl"},
            {{"main.js",
              "// \xc3\xa9\xf0\x9f\x98\x80 before every place\n"
              "import a from './assets/index-4f3c2a1b.js';\n"
              "export { b } from \"./assets/index-4f3c2a1b.js\";\nexport * from "
              "'./assets/index-4f3c2a1b.js';\nimport('./assets/index-4f3c2a1b.js');\n"
              "import vue from 'vue';\nconst logo = new URL('assets/logo-0a1b2c3d.png', "
              "import.meta.url);\nconst text = \"./assets/index-4f3c2a1b.js\";\n"},
             {"assets/index-4f3c2a1b.js", "export default 1;\n"},
             {kImage, "PNG"}},
            "main.js",
            "// \xc3\xa9\xf0\x9f\x98\x80 before every place\n"
            "import a from './%{assets/index-4f3c2a1b.js}';\n"
            "export { b } from \"./%{assets/index-4f3c2a1b.js}\";\nexport * from "
            "'./%{assets/index-4f3c2a1b.js}';\nimport('./%{assets/index-4f3c2a1b.js}');\n"
            "import vue from 'vue';\nconst logo = new URL('%{assets/logo-0a1b2c3d.png}', "
            "import.meta.url);\nconst text = \"./assets/index-4f3c2a1b.js\";\n",
            true},
        ReferenceFormCase{
            {"BaseHrefIsWhatReferencesResolveAgainst"},
            {{"pages/index.html",
              "<base href=\"../assets/\"><img src=\"logo-0a1b2c3d.png\"><a href=\"../top.html\">"},
             {kImage, "PNG"},
             {"top.html", "<p>top</p>"}},
            "pages/index.html",
            "<base href=\"../assets/\"><img src=\"../%{assets/logo-0a1b2c3d.png}\">"
            "<a href=\"../top.html\">"},
        ReferenceFormCase{
            {"APageThatMovesReaimsItsRelativeReferences"},
            {{"docs/guide/getting-started.html",
              "<a href=\"../index.html#intro\">i</a><img src=\"../a.png\"><img src=\"b.png\"><a "
              "href=\"/top.html\">t</a><a href=\"#here\">h</a><a href=\"https://example.org/x\">x"
              "</a><a href=\"./\">d</a>"},
             {"docs/index.html", "<p>docs</p>"},
             {"docs/a.png", "PNG"},
             {"docs/guide/b.png", "PNG"},
             {"top.html", "<p>top</p>"}},
            "docs/guide/getting-started.html",
            "<a href=\"./docs/index.html#intro\">i</a><img src=\"./docs/a.png\"><img "
            "src=\"docs/guide/b.png\"><a href=\"/top.html\">t</a><a href=\"#here\">h</a><a "
            "href=\"https://example.org/x\">x</a><a href=\"./docs/guide/\">d</a>"},
        ReferenceFormCase{{"ADirectoryWhoseIndexIsRenamed"},
                          {{"index.html", "<a href=\"dashboard-0a1b2c3d/\">d</a>"},
                           {"dashboard-0a1b2c3d/index.html", "<p>dashboard</p>"}},
                          "index.html",
                          "<a href=\"%{dashboard-0a1b2c3d/index.html}\">d</a>"},
        ReferenceFormCase{{"EscapesWrittenAgainInTheirSyntax"},
                          {{"index.html",
                            "<a href=\"assets/logo-0a1b2c3d.png?a=1&amp;b=2\">l</a>"
                            "<style>a { b: url(assets/logo\\2d 0a1b2c3d.png) }</style>"},
                           {kImage, "PNG"}},
                          "index.html",
                          "<a href=\"%{assets/logo-0a1b2c3d.png}?a=1&#x26;b=2\">l</a>"
                          "<style>a { b: url(%{assets/logo-0a1b2c3d.png}) }</style>"}),
    CaseTitle<ReferenceFormCase>);

}  // namespace
