/*
 * Runs RewritePage on small pages held in memory and compares the resulting bytes, problem text
 * and named files with exact expectations. A table covers the forms a reference can be written in,
 * and two separate tests cover the set of named files and the behaviour without a JavaScript
 * parser. The fixture starts one parser process per test suite and shares it through a global;
 * where it cannot start, only the table cases marked as needing JavaScript are skipped.
 */
#include "pageimg/links/page_rewriter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "case_table.h"

namespace {

// One parser for the suite, as a run has one.
ModuleParser* parser = NULL;
// Why parser is NULL, shown in the message of a skipped case.
std::string no_parser;

class PageRewriterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    parser = StartModuleParser(&no_parser);
  }
  static void TearDownTestSuite() {
    StopModuleParser(parser);
    // The derived fixture's suite runs this set-up and tear-down too, so the pointer must not
    // outlive the process it stood for.
    parser = NULL;
  }
};

struct RewriteCase : TableCase {
  const char* path;
  std::string page;
  std::vector<std::pair<std::string, std::string>> renamed;  // with the prefix "/"
  std::string expected;
  std::string problem;  // "" for none
  // Set for cases whose page holds JavaScript; without a parser their references would stay
  // unrewritten and the comparison would fail.
  bool javascript = false;
};

class PageRewriterFormTest : public PageRewriterTest,
                             public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(PageRewriterFormTest, RewritesEveryReferenceAndNoOtherByte) {
  const RewriteCase& test_case = GetParam();
  if (test_case.javascript && parser == NULL)
    GTEST_SKIP() << "no JavaScript parser: " << no_parser;
  SiteRenames renames = {"/", {}};
  for (const auto& renamed : test_case.renamed)
    renames.page_names[renamed.first] = renamed.second;
  RewrittenPage rewritten;
  RewritePage(renames, test_case.path, test_case.page, parser, &rewritten);
  // In the percent-escape case the page moves from "a b/" to the root, so "x y.png" becomes
  // "a%20b/x%20y.png", while the URL beginning with "/" stays because its file is not renamed. In
  // the module case "../img/long.png" becomes "~g.png", and "./" is put before it because the old
  // specifier began with a dot segment.
  EXPECT_EQ(rewritten.bytes, test_case.expected);
  EXPECT_EQ(rewritten.problem, test_case.problem);
  EXPECT_FALSE(rewritten.javascript_left);
}

// What the forms of the stage suite's table do not show: a reference whose
// bytes cannot be placed, escapes of CSS in an attribute, bytes a URL must
// escape, and JavaScript's escapes and bytes beyond ASCII in a path.
INSTANTIATE_TEST_SUITE_P(
    Forms, PageRewriterFormTest,
    ::testing::Values(
        RewriteCase{{"AReferenceThatCannotBePlacedStaysAndIsNamed"},
                    "index.html",
                    "<p>\n<a href=\"&eacute;long.html\">",
                    {{"\xc3\xa9long.html", "/~e.html"}},
                    "<p>\n<a href=\"&eacute;long.html\">",
                    "reference to '\xc3\xa9long.html' left as it was: its bytes in its "
                    "attribute cannot be told apart"},
        RewriteCase{{"CssEscapesInAStyleAttribute"},
                    "index.html",
                    "<p style=\"b:url(lo\\6Eg.png) c:url(&quot;long.png&quot;)\">",
                    {{"long.png", "/~l.png"}},
                    "<p style=\"b:url(~l.png) c:url(&quot;~l.png&quot;)\">",
                    ""},
        RewriteCase{{"PercentEscapesForBytesAUrlCannotHold"},
                    "a b/very long page.html",
                    "<img src=\"x y.png\"><img src=\"/a%20b/x%20y.png\">",
                    {{"a b/very long page.html", "/~p.html"}},
                    "<img src=\"a%20b/x%20y.png\"><img src=\"/a%20b/x%20y.png\">",
                    ""},
        RewriteCase{{"ModuleAfterCharactersOfTwoCodeUnits"},
                    "js/very-long-module-name.js",
                    "/* \xf0\x9f\x98\x80\xc3\xa9 */ import \"./dep-\xf0\x9f\x98\x80.js\";\n"
                    "const u = new URL('../img/\\x6cong.png', import.meta.url);",
                    {{"js/very-long-module-name.js", "/~m.js"}, {"img/long.png", "/~g.png"}},
                    "/* \xf0\x9f\x98\x80\xc3\xa9 */ import \"./js/dep-%F0%9F%98%80.js\";\n"
                    "const u = new URL('./~g.png', import.meta.url);",
                    "",
                    true}),
    CaseTitle<RewriteCase>);

TEST_F(PageRewriterTest, NamesEveryFileTheReferencesName) {
  SiteRenames renames = {"/", {{"sub/index.html", "/~i.html"}}};
  RewrittenPage rewritten;
  // The base "../" leads from "d/" to the root, so "sub/" means "sub/index.html", which is renamed
  // to "~i.html". "other/" means "other/index.html", which is not renamed and keeps its bytes.
  RewritePage(renames, "d/page.html",
              "<base href=\"../\"><a href=\"sub/\">s</a><a href=\"other/\">o</a>"
              "<img src=\"http://example.org/x.png\"><a href=\"#top\">t</a><a href=\"a.css\">",
              parser, &rewritten);
  EXPECT_EQ(rewritten.bytes,
            "<base href=\"../\"><a href=\"~i.html\">s</a><a href=\"other/\">o</a>"
            "<img src=\"http://example.org/x.png\"><a href=\"#top\">t</a><a href=\"a.css\">");
  // Files that keep their names are listed as well; the other site's image, the bare fragment and
  // the base itself add nothing.
  EXPECT_EQ(rewritten.named,
            (std::set<std::string>{"a.css", "other/index.html", "sub/index.html"}));
}

TEST_F(PageRewriterTest, WithoutAParserJavaScriptStaysAndIsSaidToHaveStayed) {
  SiteRenames renames = {"/", {{"long-module.js", "/~m.js"}}};
  RewrittenPage rewritten;
  const std::string page =
      "<script type=module>import './long-module.js'</script><script src=long-module.js>";
  // NULL is passed even if the suite has a parser. The src attribute is still rewritten, since the
  // HTML parser finds it, while the inline import keeps its old name.
  RewritePage(renames, "index.html", page, NULL, &rewritten);
  EXPECT_EQ(rewritten.bytes,
            "<script type=module>import './long-module.js'</script><script src=~m.js>");
  EXPECT_TRUE(rewritten.javascript_left);
  // The same result object is used again, which works because RewritePage resets each field. Here
  // the whole page is JavaScript, so it comes back byte for byte.
  RewritePage(renames, "long-module.js", "import './long-module.js'", NULL, &rewritten);
  EXPECT_EQ(rewritten.bytes, "import './long-module.js'");
  EXPECT_TRUE(rewritten.javascript_left);
}

}  // namespace
