// pageimg verify --links, run as built on images tool makes of a small site:
// every kind of reference the pages hold, each case a site that lacks one
// page, and the lines that name every link to it at its line and column; and
// pageimg links, the same finders over a list's files as written.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pageimg_fixture.h"
#include "sample_bytes.h"

namespace {

const char kLinksMissing[] = "the Windows build has no --links: gumbo has no MinGW-w64 package";

// The name serves twice: as the file's path below the scratch directory and as the page's name in
// the list. Links are resolved against it, so renaming a page changes which links of the others
// hold.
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

// Base of the suites that check links. MakeImage builds the shared site, with one page left out on
// request, and MakeImageOf takes a list whose files the test has written itself. Both leave
// hp_merge in the scratch directory for verify to read. Their assertions return from the helper
// alone, so after a failed one the test body still goes on.
class PageimgLinksTest : public PageimgTest {
 protected:
  void SetUp() override {
    // The base is set up before the skip, because googletest runs TearDown for a skipped test as
    // well. The skip keeps the test body from running.
    PageimgTest::SetUp();
    if (RunsWindowsBuilds())
      GTEST_SKIP() << kLinksMissing;
  }

  // Writes the site's pages but left_out, and its list, and runs tool.
  void MakeImage(const std::string& left_out) {
    std::string list;
    int record = 0;
    for (const SitePage& page : kSite) {
      // Compares text, as left_out is a std::string. An empty left_out matches no page, so the
      // whole site is written. The links to a page left out stay in the others, and they are what
      // verify has to name.
      if (page.name == left_out)
        continue;
      const std::string name = page.name;
      // Splits at the first slash, and WriteIn makes a single level, so a name in kSite can have
      // one directory at most: "css/site.css" goes to "css" and "site.css".
      const size_t slash = name.find('/');
      if (slash != std::string::npos)
        WriteIn(name.substr(0, slash), name.substr(slash + 1), page.content);
      else
        Write(name, page.content);
      std::string source = name;
      if (page.gzip) {
        // The file name is the word after the script and so arrives as $0. With -n gzip stores
        // neither name nor time, so the copy's bytes do not depend on when the test runs. With -c
        // the page itself stays beside its copy.
        ASSERT_EQ(
            RunProgram("/bin/sh", {"-c", "gzip -n -c \"$0\" >\"$0.gz\"", name}, dir_).exit_status,
            0);
        source += ".gz";
      }
      const std::string flags = page.gzip ? " 1 1 " : " 0 0 ";
      // The counter moves for pages that are written, not for the one left out, so the C names
      // stay distinct and without a gap. The first line of the list is "index.html index.html.gz 1
      // 1 page0.c page0"; without status.html, dir/index.html becomes page1 instead of page2.
      const std::string c_name = "page" + std::to_string(record++);
      list += name + " " + source + flags + c_name + ".c " + c_name + "\n";
    }
    MakeImageOf(list);
  }

  // Writes the list and runs tool on it.
  void MakeImageOf(const std::string& list) {
    // The list goes into the scratch directory itself, so its sources are found from there, and
    // tool runs there too.
    Write("site.ref", list);
    ASSERT_EQ(Tool({"site.ref"}).exit_status, 0);
  }
};

struct MissingPageCase : TableCase {
  // Name of the page to leave out, spelled as in kSite; empty for the whole site. A name that is
  // not in kSite would leave out nothing, yet the test would still expect one entry fewer.
  std::string left_out;
  std::vector<std::string> problems;  // in table order, each page's by place
};

class PageimgLinksMissingTest : public PageimgLinksTest,
                                public ::testing::WithParamInterface<MissingPageCase> {};

// Builds the site without one page and compares all that verify prints, so a link reported twice,
// in another order or without cause fails the test as surely as one that is missed. The case with
// nothing left out shows that the external link, the data URL and the links between the pages
// raise no problem by themselves.
TEST_P(PageimgLinksMissingTest, NamesEveryLinkToAMissingPageAtItsPlace) {
  const MissingPageCase& test_case = GetParam();
  MakeImage(test_case.left_out);
  // kSite has 9 pages, so a case that leaves one out has 8 entries. Without img/a.png three links
  // break, and the last line reads "hp_merge: 8 entries, 3 errors, 0 warnings".
  const size_t entries = sizeof kSite / sizeof kSite[0] - (test_case.left_out.empty() ? 0 : 1);
  std::string expected;
  for (const std::string& problem : test_case.problems)
    expected += problem + "\n";
  expected += "hp_merge: " + Counted(entries, "entry", "entries") + ", " +
              Counted(test_case.problems.size(), "error", "errors") + ", 0 warnings\n";
  // The form's action cgi/set is in no list, so without this glob each case would get one more
  // error from index.html.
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

// Same site as the AllPresent case, which passes with the glob. The one error here shows that the
// glob is what silences the link, and that a form's action is checked like other links.
TEST_F(PageimgLinksTest, WithoutItsAllowGlobAFormsActionIsAMissingPage) {
  MakeImage("");
  RunResult run = Pageimg({"verify", "hp_merge", "--links"});
  EXPECT_EQ(run.output,
            "index.html:6:15: link to 'cgi/set' names no entry\n"
            "hp_merge: 9 entries, 1 error, 0 warnings\n");
  EXPECT_EQ(run.exit_status, 1);
}

// Small images of their own: the files, the list tool makes the image of,
// the arguments after "verify hp_merge --links", and all verify prints.
struct SmallImageCase : TableCase {
  // Name and content of each file. They are written straight into the scratch directory with no
  // directory made, so a name holds no slash; a page below a directory gets that name from the
  // list instead.
  std::vector<std::pair<std::string, std::string>> files;
  std::string list;
  std::vector<std::string> args;
  // Compared as a whole, so the order of the lines and the closing count matter too.
  std::string output;
  // Errors are the usual outcome here; a case that expects warnings alone has to set 0.
  int exit_status = 1;
};

class PageimgLinksSmallTest : public PageimgLinksTest,
                              public ::testing::WithParamInterface<SmallImageCase> {};

// The files are written before the list is run through tool, which reads them for the image. The
// case's own arguments go last on verify's command line.
TEST_P(PageimgLinksSmallTest, PrintsEveryProblemOfTheLinks) {
  const SmallImageCase& test_case = GetParam();
  for (const auto& file : test_case.files)
    Write(file.first, file.second);
  MakeImageOf(test_case.list);
  std::vector<std::string> args = {"verify", "hp_merge", "--links"};
  args.insert(args.end(), test_case.args.begin(), test_case.args.end());
  RunResult run = Pageimg(args);
  EXPECT_EQ(run.output, test_case.output);
  EXPECT_EQ(run.exit_status, test_case.exit_status);
}

// The names of a prefix's site.
const char kPrefixedPage[] = "<img src=\"/logo.png\"><a href=\"../top.html\">t</a>";
const char kPrefixedList[] =
    "/web/index.html index.html 0 0 index.c index\n/web/logo.png logo.png 0 0 logo.c logo\n";

// A list of the files named, each a page of its own, in that order.
std::string ListOf(const std::vector<std::string>& names) {
  // {"app.js", "lazy.js"} gives "app.js app.js 0 0 p0.c p0" and "lazy.js lazy.js 0 0 p1.c p1", a
  // line each. The index keeps the C names distinct, and with both flags 0 the files are stored as
  // they are.
  std::string list;
  for (size_t i = 0; i < names.size(); ++i)
    list += names[i] + " " + names[i] + " 0 0 p" + std::to_string(i) + ".c p" + std::to_string(i) +
            "\n";
  return list;
}

// a/../../up.html goes one level down and two up, so it ends above the root. If %2F were taken for
// a slash, ..%2Fx.png in sub/ would reach the entry x.png and pass; the expected error shows it is
// not. The bare import 'vue' is no link to a page, and './lazy.js' names an entry, so neither is
// reported. In the last case sub/ is satisfied by sub/index.htm, and entries count from 0, so
// README is entry 2 and app.js.map entry 4.
INSTANTIATE_TEST_SUITE_P(
    Images, PageimgLinksSmallTest,
    ::testing::Values(
        SmallImageCase{{"ALinkAboveTheRoot"},
                       {{"index.html", "<a href=\"a/../../up.html\">x</a>"}},
                       "index.html index.html 0 0 index.c index\n",
                       {},
                       "index.html:1:10: link to 'a/../../up.html' leads outside the root\n"
                       "hp_merge: 1 entry, 1 error, 0 warnings\n"},
        SmallImageCase{{"APrefixIsWhatALeadingSlashStandsFor"},
                       {{"index.html", kPrefixedPage}, {"logo.png", "PNG"}},
                       kPrefixedList,
                       {"--prefix", "/web/"},
                       "/web/index.html:1:31: link to '../top.html' leads outside the root\n"
                       "hp_merge: 2 entries, 1 error, 0 warnings\n"},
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
                       "hp_merge: 1 entry, 1 error, 0 warnings\n"},
        SmallImageCase{
            {"PercentTwoFIsPartOfItsSegment"},
            {{"index.html", "<img src=\"..%2Fx.png\"><img src=\"a%2Fb.png\">"}, {"x.png", "PNG"}},
            "sub/index.html index.html 0 0 index.c index\nx.png x.png 0 0 x.c x\n",
            {},
            "sub/index.html:1:11: link to '..%2Fx.png' names no entry\n"
            "sub/index.html:1:33: link to 'a%2Fb.png' names no entry\n"
            "hp_merge: 2 entries, 2 errors, 0 warnings\n"},
        SmallImageCase{{"ModuleImportsExportsImportCallsAndNewUrl"},
                       {{"app.js",
                         "import { a } from './lib/a.js';\nexport * from \"./gone.js\";\n"
                         "import('./lazy.js');\nimport vue from 'vue';\n"
                         "const icon = new URL('img/icon.png', import.meta.url);\n"},
                        {"lazy.js", "export default 1;\n"}},
                       ListOf({"app.js", "lazy.js"}),
                       {},
                       "app.js:1:20: link to './lib/a.js' names no entry\n"
                       "app.js:2:16: link to './gone.js' names no entry\n"
                       "app.js:5:23: link to 'img/icon.png' names no entry\n"
                       "hp_merge: 2 entries, 3 errors, 0 warnings\n"},
        // The second module's place counts the bytes of the character before it.
        SmallImageCase{
            {"InlineModuleImportMapImageSetAndManifest"},
            {{"index.html",
              "<link rel=manifest href=app.webmanifest>\n"
              "<script type=importmap>{\"imports\": {\"ui\": \"./ui.js\"}}</script>\n"
              "<script type=module>import './\xc3\xa9.js'; import './gone.js';</script>\n"
              "<p style=\"background: image-set('a.png' 1x, 'b.png' 2x)\">\n"},
             {"app.webmanifest", "{\"start_url\": \"./\", \"icons\": [{\"src\": \"icon.png\"}]}"},
             {"a.png", "PNG"}},
            ListOf({"index.html", "app.webmanifest", "a.png"}),
            {},
            "index.html:2:44: link to './ui.js' names no entry\n"
            "index.html:3:29: link to './\xc3\xa9.js' names no entry\n"
            "index.html:3:47: link to './gone.js' names no entry\n"
            "index.html:4:46: link to 'b.png' names no entry\n"
            "app.webmanifest:1:40: link to 'icon.png' names no entry\n"
            "hp_merge: 3 entries, 5 errors, 0 warnings\n"},
        SmallImageCase{
            {"PartsThatCannotBeParsedAreWarnings"},
            {{"index.html", "<script type=module>\nimport x from;</script><img src=gone.png>"},
             {"broken.js", "let = ;"},
             {"manifest.json", "{\"icons\": [}"}},
            ListOf({"index.html", "broken.js", "manifest.json"}),
            {},
            "index.html:2:14: warning: links not checked: an inline module script cannot be "
            "parsed as JavaScript: Unexpected token\n"
            "index.html:2:33: link to 'gone.png' names no entry\n"
            "broken.js:1:1: warning: links not checked: cannot be parsed as JavaScript: The "
            "keyword 'let' is reserved\n"
            "manifest.json:1:12: warning: links not checked: cannot be parsed as JSON: parse "
            "error at line 1, column 12: syntax error while parsing value - unexpected '}'; "
            "expected '[', '{', or a literal\n"
            "hp_merge: 3 entries, 1 error, 3 warnings\n"},
        SmallImageCase{{"UnlinkedEntriesAreWarningsAndLeaveTheStatus"},
                       {{"index.html", "<a href=sub/>s</a><img src=/a.png>"},
                        {"a.png", "PNG"},
                        {"README", "read me"},
                        {"app.js.map", "{}"},
                        {"page.html", "<a href=../index.html>"}},
                       "index.html index.html 0 0 i.c i\na.png a.png 0 0 a.c a\n"
                       "README README 0 0 r.c r\nsub/index.htm page.html 0 0 s.c s\n"
                       "app.js.map app.js.map 0 0 m.c m\n",
                       {"--unlinked"},
                       "hp_merge: entry 2 (README): warning: no page links to it\n"
                       "hp_merge: entry 4 (app.js.map): warning: no page links to it\n"
                       "hp_merge: 5 entries, 0 errors, 2 warnings\n",
                       0}),
    CaseTitle<SmallImageCase>);

TEST_F(PageimgLinksTest, WithoutNodeJavaScriptIsAWarningForEachPageThatHoldsSome) {
  Write("index.html", "<script type=module>import './gone.js'</script><img src=gone.png>");
  Write("app.js", "import './gone.js'");
  Write("site.css", "a{b:url(gone.png)}");
  MakeImageOf(ListOf({"index.html", "app.js", "site.css"}));
  RunOptions options;
  // A PATH of one directory that does not exist hides a node installed on the machine, so the
  // result does not depend on where the test runs.
  options.environment = {{"PATH", "/nonexistent"}};
  RunResult run = Pageimg({"verify", "hp_merge", "--links"}, "", options);
  EXPECT_EQ(run.output,
            "hp_merge: entry 0 (index.html): warning: links of its JavaScript not checked: no "
            "node or nodejs on PATH\n"
            "index.html:1:57: link to 'gone.png' names no entry\n"
            "hp_merge: entry 1 (app.js): warning: links of its JavaScript not checked: no node "
            "or nodejs on PATH\n"
            "site.css:1:9: link to 'gone.png' names no entry\n"
            "hp_merge: 3 entries, 2 errors, 2 warnings\n");
  EXPECT_EQ(run.exit_status, 1);
}

// Pages beyond what the HTML parser is given, each a warning: a page as an
// attacker makes it, of a size or a shape no real page has.
struct UnboundedPageCase : TableCase {
  // A function and not a string, so a page of several megabytes is built when its test runs and
  // not when the cases are registered. The lambdas below convert to this pointer because they
  // capture nothing.
  std::string (*page)();
  // Just the reason; the test puts the words before it and the closing count after it.
  std::string problem;
};

class PageimgLinksUnboundedTest : public PageimgLinksTest,
                                  public ::testing::WithParamInterface<UnboundedPageCase> {};

// The page is stored as a gzip copy with both flags set, so verify meets its real size and shape
// after decompressing it. A page that is not parsed costs one warning and leaves the exit status
// 0. The exact output also shows that pageimg itself got through to its closing line.
TEST_P(PageimgLinksUnboundedTest, IsNotParsedAndSaysWhy) {
  const UnboundedPageCase& test_case = GetParam();
  Write("index.html", test_case.page());
  ASSERT_EQ(RunProgram("/bin/sh", {"-c", "gzip -n -c index.html >index.html.gz"}, dir_).exit_status,
            0);
  MakeImageOf("index.html index.html.gz 1 1 index.c index\n");
  RunResult run = Pageimg({"verify", "hp_merge", "--links"});
  EXPECT_EQ(run.output, "hp_merge: entry 0 (index.html): warning: links not checked: " +
                            test_case.problem + "\nhp_merge: 1 entry, 0 errors, 1 warning\n");
  EXPECT_EQ(run.exit_status, 0);
}

// Returns text written times over, and an empty string for 0. The room is reserved first, so a
// million appends do not copy the growing string again and again.
std::string Repeated(const std::string& text, size_t times) {
  std::string repeated;
  repeated.reserve(text.size() * times);
  for (size_t i = 0; i < times; ++i)
    repeated += text;
  return repeated;
}

// The reasons cover depth, attributes, shapes the parser would abort on, and memory. In the third
// case each round leaves a span and a div open, as </span> cannot close past the div: 1000 rounds
// make 2000 levels. In the last, 8 bytes 600000 times are 4800000 bytes; 8 times that is about
// 36.6 MiB, and 64 MiB more makes the limit of 100 MiB in the message. Changing a count here
// changes the expected text with it.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageimgLinksUnboundedTest,
    ::testing::Values(
        UnboundedPageCase{{"AMillionNestedObjects"},
                          [] { return Repeated("<object>", 1000000); },
                          "nested 1000000 deep"},
        UnboundedPageCase{{"FormattingElementsTheParserOpensAgain"},
                          [] {
                            // Each b is left open when its paragraph ends, so the parser opens it
                            // again in the next one. The ids must differ: the HTML standard keeps
                            // no more than three equal formatting elements for this, and equal
                            // ones would not pile up.
                            std::string page;
                            for (int i = 0; i < 2000; ++i)
                              page += "<p><b id=" + std::to_string(i) + "></p>";
                            return page;
                          },
                          "nested 3489 deep"},
        UnboundedPageCase{{"EndTagsTheParserIgnores"},
                          [] { return Repeated("<span><div></span>", 1000); },
                          "nested 2000 deep"},
        UnboundedPageCase{{"AnElementOfFiveThousandAttributes"},
                          [] {
                            // The names run from a0 to a4999 and must differ, as an HTML parser
                            // drops an attribute whose name the element already has.
                            std::string page = "<p";
                            for (int i = 0; i < 5000; ++i)
                              page += " a" + std::to_string(i);
                            return page + ">";
                          },
                          "5000 attributes on one element"},
        UnboundedPageCase{{"ACellAfterATableInAnSvgSelect"},
                          [] {
                            // These tags are 58 bytes in all and nest a few levels deep, so it is
                            // their order that is refused, not size or depth.
                            return std::string(
                                "<table><td><svg><select><foreignObject><table>"
                                "</table><td>");
                          },
                          "the HTML parser would abort on it"},
        UnboundedPageCase{{"TheEndOfATableAfterAnSvgTd"},
                          [] { return std::string("<table><svg><td><title><select></table>"); },
                          "the HTML parser would abort on it"},
        UnboundedPageCase{{"TextAfterACdataSectionInATable"},
                          [] { return std::string("<table><math><mi><![CDATA[<b>]]>]]>"); },
                          "the HTML parser would abort on it"},
        UnboundedPageCase{{"TheEndOfABodyOpenedAboveARow"},
                          [] {
                            // With encoding text/html, annotation-xml is a place where the HTML
                            // standard lets HTML stand inside MathML, so the tags after it are
                            // read by the rules for HTML. Without the attribute the case would
                            // test something else.
                            return std::string(
                                "<math><tfoot><annotation-xml encoding=text/html><template>"
                                "</template><tr><s><colgroup><keygen><template></template>"
                                "</body>");
                          },
                          "the HTML parser would abort on it"},
        UnboundedPageCase{{"MoreMemoryThanEightTimesItsSize"},
                          [] { return Repeated("<b>x</b>", 600000); },
                          "its parse takes more than 100 MiB of memory, 8 times its size and "
                          "64 MiB"}),
    CaseTitle<UnboundedPageCase>);

// pageimg links LIST, run in the scratch directory over the files laid out
// there: what it prints and its exit status.
struct ListLinksCase : TableCase {
  // Name and content of each file, the list among them. Names may hold directories, and the order
  // counts: see the test below.
  std::vector<std::pair<std::string, std::string>> files;
  // All that follows the word links, so the list's name has to be here too.
  std::vector<std::string> args;
  std::string output;
  int exit_status = 1;
};

class PageimgListLinksTest : public PageimgLinksTest,
                             public ::testing::WithParamInterface<ListLinksCase> {};

// No image is made: links reads the list and the files it names, so neither tool nor MakeImageOf
// is run. Its messages say "names no page" and count pages, where verify speaks of entries.
TEST_P(PageimgListLinksTest, ChecksTheListsFilesAsWritten) {
  const ListLinksCase& test_case = GetParam();
  for (const auto& file : test_case.files) {
    // Splits at the last slash, and WriteIn makes the last directory alone. web/img/logo.png
    // therefore needs web to exist, which web/index.html, written before it, sees to.
    const size_t slash = file.first.rfind('/');
    if (slash != std::string::npos)
      WriteIn(file.first.substr(0, slash), file.first.substr(slash + 1), file.second);
    else
      Write(file.first, file.second);
  }
  std::vector<std::string> args = {"links"};
  args.insert(args.end(), test_case.args.begin(), test_case.args.end());
  RunResult run = Pageimg(args);
  EXPECT_EQ(run.output, test_case.output);
  EXPECT_EQ(run.exit_status, test_case.exit_status);
}

// A page whose copy the list names, the copy made before the page changed:
// the links are the page's, where the user edits them.
const char kEditedPage[] = "<p>edited</p>\n<a href=\"gone.html\">g</a>\n";

INSTANTIATE_TEST_SUITE_P(
    Lists, PageimgListLinksTest,
    ::testing::Values(
        ListLinksCase{{"ACopyIsCheckedInThePageBesideIt"},
                      {{"index.html", kEditedPage},
                       {"index.html.gz", StoredGzip("<a href=\"old.html\">o</a>")},
                       {"site.ref", "index.html index.html.gz 1 1 i.c i\n"}},
                      {"site.ref"},
                      "index.html:2:10: link to 'gone.html' names no page\n"
                      "site.ref: 1 page, 1 error, 0 warnings\n"},
        ListLinksCase{{"ALoneCopyIsReadDecompressed"},
                      {{"s.css.gz", StoredGzip("p {}\na { background: url(none.png) }\n")},
                       {"site.ref", "s.css s.css.gz 1 1 s.c s\n"}},
                      {"site.ref"},
                      "s.css.gz:2:21: link to 'none.png' names no page\n"
                      "site.ref: 1 page, 1 error, 0 warnings\n"},
        // Found from the list's directory and named from here, as a build
        // log names them for an editor.
        ListLinksCase{{"SourcesAreFoundFromTheListsDirectory"},
                      {{"web/index.html", "<img src=\"img/logo.png\"><a href=\"up.html\">u</a>"},
                       {"web/img/logo.png", "PNG"},
                       {"web/site.ref",
                        "index.html index.html 0 0 i.c i\nimg/logo.png img/logo.png 0 0 l.c l\n"}},
                      {"web/site.ref"},
                      "web/index.html:1:34: link to 'up.html' names no page\n"
                      "web/site.ref: 2 pages, 1 error, 0 warnings\n"},
        ListLinksCase{{"ASourceThatCannotBeReadIsAnError"},
                      {{"site.ref", "index.html gone.html 0 0 i.c i\n"}},
                      {"site.ref"},
                      "gone.html: links not checked: cannot be read: No such file or directory\n"
                      "site.ref: 1 page, 1 error, 0 warnings\n"},
        ListLinksCase{{"PrefixAllowAndUnlinked"},
                      {{"index.html", "<form action=\"/cgi/set\"></form><img src=/logo.png>"},
                       {"logo.png", "PNG"},
                       {"README", "read me"},
                       {"site.ref",
                        "/web/index.html index.html 0 0 i.c i\n/web/logo.png logo.png 0 0 l.c l\n"
                        "/web/README README 0 0 r.c r\n"}},
                      {"site.ref", "--prefix", "/web/", "--allow", "/web/cgi/*", "--unlinked"},
                      "README: warning: no page links to it\n"
                      "site.ref: 3 pages, 0 errors, 1 warning\n",
                      0}),
    CaseTitle<ListLinksCase>);

// The same problem as in the ImportOfAUrl case, taken apart into fields: file is the image, name
// the page that holds the link, and the message leaves the place to line and column.
TEST_F(PageimgLinksTest, JsonGivesEachLinksPlace) {
  MakeImage("css/print.css");
  RunResult run = Pageimg({"verify", "hp_merge", "--links", "--allow", "cgi/*", "--json"});
  EXPECT_EQ(run.exit_status, 1);
  nlohmann::json document = nlohmann::json::parse(run.output);
  // Asserted and not just expected, because the next line takes the first element.
  ASSERT_EQ(document["problems"].size(), 1u);
  const nlohmann::json& problem = document["problems"][0];
  EXPECT_EQ(problem["severity"], "error");
  EXPECT_EQ(problem["file"], "hp_merge");
  EXPECT_EQ(problem["name"], "css/site.css");
  // Entries count from 0: index.html, status.html and dir/index.html come before css/site.css. The
  // page left out stands after it in the list and so does not shift the number.
  EXPECT_EQ(problem["entry"], 3);
  EXPECT_EQ(problem["line"], 2);
  EXPECT_EQ(problem["column"], 13);
  EXPECT_EQ(problem["message"], "link to 'print.css' names no entry");
}

// The Windows build has no --links, and says so where a user looks for it.
class PageimgLinksHelpTest : public PageimgTest {};

// Built on PageimgTest and not on PageimgLinksTest, whose SetUp would skip the very build that has
// to say the option is left out.
TEST_F(PageimgLinksHelpTest, VerifysHelpOffersLinksOrSaysItIsNotInThisBuild) {
  RunResult run = PageimgStdout({"verify", "--help"});
  EXPECT_EQ(run.exit_status, 0);
  // The two blanks ask for --links set off as an option, and the sentence sought next is the one
  // that stands in its place.
  const bool offered = run.output.find("  --links") != std::string::npos;
  const bool left_out =
      run.output.find("--links, which checks the links of the pages, is not part of this build") !=
      std::string::npos;
  // Each text is tied to the kind of build, so help that holds both, or neither, fails on either
  // kind.
  EXPECT_EQ(offered, !RunsWindowsBuilds());
  EXPECT_EQ(left_out, RunsWindowsBuilds());
}

}  // namespace
