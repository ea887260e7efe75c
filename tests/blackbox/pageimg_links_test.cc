// pageimg verify --links, run as built on images tool makes of a small site:
// every kind of reference the pages hold, each case a site that lacks one
// page, and the lines that name every link to it at its line and column.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

const char kLinksMissing[] = "the Windows build has no --links: gumbo has no MinGW-w64 package";

struct SitePage {
  const char* name;
  const char* content;
  bool gzip;  // stored as its gzip copy, both flags set
};

// In the order of the list.  Every link of the pages names one of them,
// cgi/set aside, which the runs allow.
const SitePage kSite[] = {
    {"index.html",
     "<!DOCTYPE html>\n"
     "<html><head><link rel=\"stylesheet\" href=\"css/site.css\">\n"
     "<meta http-equiv=\"refresh\" content=\"30; url=status.html\"></head>\n"
     "<body><a href=\"./status.html?x=1#top\">s</a> <a href=\"http://example.org/\">e</a>\n"
     "<img src=\"data:image/png;base64,AAAA\" srcset=\"img/a.png 1x, img/b%2Dc.png 2x\">\n"
     "<form action=\"cgi/set\"><p style=\"background:url('img/bg.png')\">\xc3\xa9 "
     "<a href=\"dir/\">d</a></p></form>\n"
     "</body></html>\n",
     true},
    {"status.html", "<p>up</p>\n", false},
    {"dir/index.html", "<a href=\"../index.html#x\">up</a>\n<img src=\"/img/a.png\" alt=\"\">\n",
     false},
    {"css/site.css",
     "@import \"fonts.css\";\n"
     "@import url(print.css);\n"
     "body { background: url(../img/bg.png) }\n"
     "h1 { background-image: url(\"/img/a.png\") }\n",
     true},
    {"css/fonts.css", "/* url(none.png) */ a { b: url(../img/b%2Dc.png) }\n", false},
    {"css/print.css", "a { color: black }\n", false},
    {"img/a.png", "PNG a", false},
    {"img/b-c.png", "PNG b-c", false},
    {"img/bg.png", "PNG bg", false},
};

class PageimgLinksTest : public PageimgTest {
 protected:
  void SetUp() override {
    PageimgTest::SetUp();
    if (RunsWindowsBuilds())
      GTEST_SKIP() << kLinksMissing;
  }

  // Writes the site's pages but left_out, and its list, and runs tool.
  void MakeImage(const std::string& left_out) {
    std::string list;
    int record = 0;
    for (const SitePage& page : kSite) {
      if (page.name == left_out)
        continue;
      const std::string name = page.name;
      const size_t slash = name.find('/');
      if (slash != std::string::npos)
        WriteIn(name.substr(0, slash), name.substr(slash + 1), page.content);
      else
        Write(name, page.content);
      std::string source = name;
      if (page.gzip) {
        ASSERT_EQ(
            RunProgram("/bin/sh", {"-c", "gzip -n -c \"$0\" >\"$0.gz\"", name}, dir_).exit_status,
            0);
        source += ".gz";
      }
      const std::string flags = page.gzip ? " 1 1 " : " 0 0 ";
      const std::string c_name = "page" + std::to_string(record++);
      list += name + " " + source + flags + c_name + ".c " + c_name + "\n";
    }
    MakeImageOf(list);
  }

  // Writes the list and runs tool on it.
  void MakeImageOf(const std::string& list) {
    Write("site.ref", list);
    ASSERT_EQ(Tool({"site.ref"}).exit_status, 0);
  }
};

struct MissingPageCase : TableCase {
  std::string left_out;
  std::vector<std::string> problems;  // in table order, each page's by place
};

class PageimgLinksMissingTest : public PageimgLinksTest,
                                public ::testing::WithParamInterface<MissingPageCase> {};

TEST_P(PageimgLinksMissingTest, NamesEveryLinkToAMissingPageAtItsPlace) {
  const MissingPageCase& test_case = GetParam();
  MakeImage(test_case.left_out);
  const size_t entries = sizeof kSite / sizeof kSite[0] - (test_case.left_out.empty() ? 0 : 1);
  std::string expected;
  for (const std::string& problem : test_case.problems)
    expected += problem + "\n";
  expected += "hp_merge: " + std::to_string(entries) + " entries, " +
              std::to_string(test_case.problems.size()) + " errors, 0 warnings\n";
  RunResult run = Pageimg({"verify", "hp_merge", "--links", "--allow", "cgi/*"});
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.exit_status, test_case.problems.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Site, PageimgLinksMissingTest,
    ::testing::Values(
        MissingPageCase{{"AllPresent"}, "", {}},
        MissingPageCase{{"RelativeWithQueryAndFragmentAndMetaRefresh"},
                        "status.html",
                        {"index.html:3:45: link to 'status.html' names no entry",
                         "index.html:4:16: link to './status.html?x=1#top' names no entry"}},
        MissingPageCase{{"LeadingSlashSrcsetAndQuotedUrl"},
                        "img/a.png",
                        {"index.html:5:47: link to 'img/a.png' names no entry",
                         "dir/index.html:2:11: link to '/img/a.png' names no entry",
                         "css/site.css:4:29: link to '/img/a.png' names no entry"}},
        MissingPageCase{{"PercentInSrcsetAndInUrl"},
                        "img/b-c.png",
                        {"index.html:5:61: link to 'img/b%2Dc.png' names no entry",
                         "css/fonts.css:1:32: link to '../img/b%2Dc.png' names no entry"}},
        MissingPageCase{{"UrlInAStyleAttributeAndUnquoted"},
                        "img/bg.png",
                        {"index.html:6:50: link to 'img/bg.png' names no entry",
                         "css/site.css:3:24: link to '../img/bg.png' names no entry"}},
        MissingPageCase{{"ImportOfAString"},
                        "css/fonts.css",
                        {"css/site.css:1:10: link to 'fonts.css' names no entry"}},
        MissingPageCase{{"ImportOfAUrl"},
                        "css/print.css",
                        {"css/site.css:2:13: link to 'print.css' names no entry"}},
        MissingPageCase{{"StyleSheetLink"},
                        "css/site.css",
                        {"index.html:2:42: link to 'css/site.css' names no entry"}},
        MissingPageCase{{"DirectoryWithoutItsIndex"},
                        "dir/index.html",
                        {"index.html:6:76: link to 'dir/' names no entry"}},
        MissingPageCase{{"DotDotWithAFragment"},
                        "index.html",
                        {"dir/index.html:1:10: link to '../index.html#x' names no entry"}}),
    CaseTitle<MissingPageCase>);

TEST_F(PageimgLinksTest, WithoutItsAllowGlobAFormsActionIsAMissingPage) {
  MakeImage("");
  RunResult run = Pageimg({"verify", "hp_merge", "--links"});
  EXPECT_EQ(run.output,
            "index.html:6:15: link to 'cgi/set' names no entry\n"
            "hp_merge: 9 entries, 1 errors, 0 warnings\n");
  EXPECT_EQ(run.exit_status, 1);
}

// Small images of their own: the files, the list tool makes the image of,
// the arguments after "verify hp_merge --links", and all verify prints.
struct SmallImageCase : TableCase {
  std::vector<std::pair<std::string, std::string>> files;
  std::string list;
  std::vector<std::string> args;
  std::string output;
};

class PageimgLinksSmallTest : public PageimgLinksTest,
                              public ::testing::WithParamInterface<SmallImageCase> {};

TEST_P(PageimgLinksSmallTest, PrintsEveryProblemOfTheLinks) {
  const SmallImageCase& test_case = GetParam();
  for (const auto& file : test_case.files)
    Write(file.first, file.second);
  MakeImageOf(test_case.list);
  std::vector<std::string> args = {"verify", "hp_merge", "--links"};
  args.insert(args.end(), test_case.args.begin(), test_case.args.end());
  RunResult run = Pageimg(args);
  EXPECT_EQ(run.output, test_case.output);
  EXPECT_EQ(run.exit_status, 1);
}

// The names of a prefix's site.
const char kPrefixedPage[] = "<img src=\"/logo.png\"><a href=\"../top.html\">t</a>";
const char kPrefixedList[] =
    "/web/index.html index.html 0 0 index.c index\n/web/logo.png logo.png 0 0 logo.c logo\n";

INSTANTIATE_TEST_SUITE_P(
    Images, PageimgLinksSmallTest,
    ::testing::Values(
        SmallImageCase{{"ALinkAboveTheRoot"},
                       {{"index.html", "<a href=\"a/../../up.html\">x</a>"}},
                       "index.html index.html 0 0 index.c index\n",
                       {},
                       "index.html:1:10: link to 'a/../../up.html' leads outside the root\n"
                       "hp_merge: 1 entries, 1 errors, 0 warnings\n"},
        SmallImageCase{{"APrefixIsWhatALeadingSlashStandsFor"},
                       {{"index.html", kPrefixedPage}, {"logo.png", "PNG"}},
                       kPrefixedList,
                       {"--prefix", "/web/"},
                       "/web/index.html:1:31: link to '../top.html' leads outside the root\n"
                       "hp_merge: 2 entries, 1 errors, 0 warnings\n"},
        SmallImageCase{{"WithoutThePrefixALeadingSlashIsTheRoot"},
                       {{"index.html", kPrefixedPage}, {"logo.png", "PNG"}},
                       kPrefixedList,
                       {},
                       "/web/index.html:1:11: link to '/logo.png' names no entry\n"
                       "/web/index.html:1:31: link to '../top.html' names no entry\n"
                       "hp_merge: 2 entries, 2 errors, 0 warnings\n"},
        SmallImageCase{{"APageWhoseGzipIsBroken"},
                       // The whole header: the NULs in it once cut the bytes short.
                       {{"index.html.gz",
                         std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff garbage", 18)}},
                       "index.html index.html.gz 1 1 index.c index\n",
                       {},
                       "hp_merge: entry 0 (index.html): links not checked: its gzip data cannot "
                       "be decompressed\n"
                       "hp_merge: 1 entries, 1 errors, 0 warnings\n"}),
    CaseTitle<SmallImageCase>);

TEST_F(PageimgLinksTest, JsonGivesEachLinksPlace) {
  MakeImage("css/print.css");
  RunResult run = Pageimg({"verify", "hp_merge", "--links", "--allow", "cgi/*", "--json"});
  EXPECT_EQ(run.exit_status, 1);
  nlohmann::json document = nlohmann::json::parse(run.output);
  ASSERT_EQ(document["problems"].size(), 1u);
  const nlohmann::json& problem = document["problems"][0];
  EXPECT_EQ(problem["severity"], "error");
  EXPECT_EQ(problem["file"], "hp_merge");
  EXPECT_EQ(problem["name"], "css/site.css");
  EXPECT_EQ(problem["entry"], 3);
  EXPECT_EQ(problem["line"], 2);
  EXPECT_EQ(problem["column"], 13);
  EXPECT_EQ(problem["message"], "link to 'print.css' names no entry");
}

// The Windows build has no --links, and says so where a user looks for it.
class PageimgLinksHelpTest : public PageimgTest {};

TEST_F(PageimgLinksHelpTest, VerifysHelpOffersLinksOrSaysItIsNotInThisBuild) {
  RunResult run = PageimgStdout({"verify", "--help"});
  EXPECT_EQ(run.exit_status, 0);
  const bool offered = run.output.find("  --links") != std::string::npos;
  const bool left_out =
      run.output.find("--links, which checks the links of the pages, is not part of this build") !=
      std::string::npos;
  EXPECT_EQ(offered, !RunsWindowsBuilds());
  EXPECT_EQ(left_out, RunsWindowsBuilds());
}

}  // namespace
