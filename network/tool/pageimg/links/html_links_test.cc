/*
 * Runs the HTML link finder over small pages and checks the URLs it reports and the place of each
 * in the page. The table-driven test turns the byte offsets it gets back into lines and columns,
 * while the tests after it compare offsets directly. Those cover the text ranges of inline
 * scripts, and parses of different sizes that follow one another on the same thread. The last test
 * checks the line and column arithmetic on its own, which the table relies on for its expected
 * places.
 */
#include "pageimg/links/html_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_table.h"
#include "pageimg/page_bytes/page_text.h"

namespace {

// A reference reduced to what a table row states: its URL and where it starts. The end offset and
// the exact flag are dropped, so the table does not check them.
struct PlacedLink {
  std::string url;
  unsigned long line;
  unsigned long column;
};

// Comparing two vectors with EXPECT_EQ needs this for their elements.
bool operator==(const PlacedLink& a, const PlacedLink& b) {
  return a.url == b.url && a.line == b.line && a.column == b.column;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PlacedLink; a failed comparison then shows URLs and places rather than raw bytes.
void PrintTo(const PlacedLink& link, std::ostream* out) {
  *out << "'" << link.url << "' at " << link.line << ":" << link.column;
}

// The inner braces that open each row fill the TableCase base, and the page and its links follow.
struct HtmlCase : TableCase {
  // Copied into a std::string up to its first NUL, so a row cannot hold a page with a NUL byte in
  // it.
  const char* html;
  // In page order, since the whole vectors are compared; an empty list says that the page must
  // yield no link.
  std::vector<PlacedLink> links;
};

class HtmlLinksTest : public ::testing::TestWithParam<HtmlCase> {};

// Columns count bytes from 1, so that an editor's byte column finds the URL.
TEST_P(HtmlLinksTest, FindsEveryLinkAtItsLineAndColumn) {
  const std::string html = GetParam().html;
  const std::vector<size_t> line_starts = LineStarts(html);
  std::vector<PlacedLink> found;
  std::vector<PageReference> references;
  std::vector<PageScript> scripts;
  std::string problem;
  EXPECT_TRUE(FindHtmlReferences(html, &references, &scripts, &problem));
  for (const PageReference& reference : references) {
    PlacedLink placed = {reference.url, 0, 0};
    PlaceOfByte(line_starts, reference.start, &placed.line, &placed.column);
    found.push_back(placed);
  }
  EXPECT_EQ(found, GetParam().links);
}

// Expected columns count the page's raw bytes, not the decoded ones: in CharacterReferences,
// x&amp;y.png starts at column 42 and takes 11 bytes, and " 1x, " takes 5 more, so the next URL is
// at 58. In AnUnknownReferencePointsAtTheValue, &eacute; is not among the references the finder
// decodes itself, so its text differs from the parser's and both URLs fall back to the value's
// first byte, column 14. C++ escapes such as \" count as one byte.
INSTANTIATE_TEST_SUITE_P(
    Pages, HtmlLinksTest,
    ::testing::Values(
        HtmlCase{{"HrefDoubleQuoted"}, "<a href=\"x.html\">x</a>", {{"x.html", 1, 10}}},
        HtmlCase{{"HrefSingleQuotedAndUnquoted"},
                 "<a href='a.html'>a</a><a href=b.html>b</a>",
                 {{"a.html", 1, 10}, {"b.html", 1, 31}}},
        HtmlCase{{"WhiteSpaceAroundTheValue"}, "<a href=\"  c.html\n\">c</a>", {{"c.html", 1, 12}}},
        HtmlCase{{"SrcPosterActionAndObjectData"},
                 "<img src=\"i.png\"><video poster=\"p.jpg\" src=\"v.mp4\"></video><form "
                 "action=\"f.cgi\"></form><object data=\"d.svg\"></object><div data=\"no\"></div>",
                 {{"i.png", 1, 11},
                  {"p.jpg", 1, 33},
                  {"v.mp4", 1, 45},
                  {"f.cgi", 1, 74},
                  {"d.svg", 1, 102}}},
        HtmlCase{{"Srcset"},
                 "<img srcset=\"a.png 1x, b.png 2x,c.png\">",
                 {{"a.png", 1, 14}, {"b.png", 1, 24}, {"c.png", 1, 33}}},
        HtmlCase{{"SrcsetCommasAndParentheses"},
                 "<img srcset=\",a.png,, b.png 100w (x,y), c.png\">",
                 {{"a.png", 1, 15}, {"b.png", 1, 23}, {"c.png", 1, 41}}},
        HtmlCase{{"MetaRefresh"},
                 "<meta http-equiv=\"Refresh\" content=\"5; url=next.html\"><meta "
                 "http-equiv=\"refresh\" content=\"0;URL='q.html'\"><meta http-equiv=\"refresh\" "
                 "content=\"3\"><meta content=\"1; url=no.html\">",
                 {{"next.html", 1, 44}, {"q.html", 1, 98}}},
        HtmlCase{{"MetaRefreshWithoutUrlWord"},
                 "<meta http-equiv=\"refresh\" content=\"2, other.html\">",
                 {{"other.html", 1, 40}}},
        HtmlCase{{"StyleAttribute"},
                 "<p style=\"background:url(bg.png); x:url(&quot;q.png&quot;)\">",
                 {{"bg.png", 1, 26}, {"q.png", 1, 47}}},
        HtmlCase{{"StyleElement"},
                 "<style>\n@import \"a.css\";\nb{x:url('c.png')}\n</style>",
                 {{"a.css", 2, 10}, {"c.png", 3, 10}}},
        HtmlCase{{"CommentsScriptsAndTextAreNoLinks"},
                 "<!-- <a href=\"no.html\"> --><script>document.write('<a "
                 "href=\"no.html\">')</script><p>href=\"no.html\"</p>",
                 {}},
        HtmlCase{{"AfterAMultiByteCharacter"},
                 "<p>\xc3\xa9t\xc3\xa9</p><a href=\"x.html\">",
                 {{"x.html", 1, 22}}},
        HtmlCase{{"OnASecondLineAfterCrLf"}, "<p>\r\n  <a href=\"y.html\">", {{"y.html", 2, 12}}},
        HtmlCase{{"CharacterReferences"},
                 "<a href=\"a&amp;b.html\">a</a><img srcset=\"x&amp;y.png 1x, &#x7a;.png 2x\">",
                 {{"a&b.html", 1, 10}, {"x&y.png", 1, 42}, {"z.png", 1, 58}}},
        HtmlCase{{"AttributeNamesInCapitals"}, "<A HREF=\"u.html\">u</A>", {{"u.html", 1, 10}}},
        HtmlCase{
            {"TemplateContent"}, "<template><img src=\"t.png\"></template>", {{"t.png", 1, 21}}},
        HtmlCase{{"AnElementTheParserReopensCountsOnce"},
                 "<p><a href=\"x.html\"><div>t</div></a>",
                 {{"x.html", 1, 13}}},
        HtmlCase{{"AttributesWithoutValuesOrEmpty"},
                 "<a href><img src srcset style><a href=''><a href=\"\">",
                 {}},
        HtmlCase{{"FormactionManifestIconAndImagesrcset"},
                 "<html manifest=\"m.appcache\"><button formaction=\"b.cgi\"></button><menuitem "
                 "icon=\"i.png\"><link rel=preload imagesrcset=\"p.png 1x\">",
                 {{"m.appcache", 1, 17}, {"b.cgi", 1, 49}, {"i.png", 1, 81}, {"p.png", 1, 119}}},
        HtmlCase{{"SvgHrefXlinkHrefAndPresentationUrls"},
                 "<svg><use xlink:href=\"s.svg#a\"/><image href=\"i.png\"/><rect "
                 "fill=\"url(g.svg#x)\" clip-path=\"url(#c)\"/><style>a{b:url(&quot;t.png&quot;)}"
                 "</style><style><![CDATA[c{d:url(u.png)}]]></style></svg>",
                 {{"s.svg#a", 1, 23},
                  {"i.png", 1, 46},
                  {"g.svg#x", 1, 70},
                  {"#c", 1, 95},
                  {"t.png", 1, 122},
                  {"u.png", 1, 167}}},
        HtmlCase{{"AnUnknownReferencePointsAtTheValue"},
                 "<img srcset=\"&eacute;.png 1x, b.png 2x\">",
                 {{"\xc3\xa9.png", 1, 14}, {"b.png", 1, 14}}}),
    CaseTitle<HtmlCase>);

// Inline module scripts and import maps are handed on, their text the
// page's own; a script with a src, or of another type, is not.
TEST(HtmlLinksTest, InlineModulesAndImportMapsAreHandedOn) {
  const std::string page =
      "<script type=module>import './a.js'</script><script type=module src=x.js>no</script>"
      "<script>classic()</script><script type=\"IMPORTMAP\">{\"imports\":{}}</script>";
  std::vector<PageReference> references;
  std::vector<PageScript> scripts;
  std::string problem;
  // Fatal, like the size checks below, because the lines after them index into the vectors.
  ASSERT_TRUE(FindHtmlReferences(page, &references, &scripts, &problem));
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(page.substr(scripts[0].start, scripts[0].end - scripts[0].start), "import './a.js'");
  EXPECT_FALSE(scripts[0].import_map);
  // The type is written in capitals in the page, so this also holds the comparison of types to
  // ignoring case.
  EXPECT_EQ(page.substr(scripts[1].start, scripts[1].end - scripts[1].start), "{\"imports\":{}}");
  EXPECT_TRUE(scripts[1].import_map);
  // The src of the second script is an ordinary link, though its text is not handed on; './a.js'
  // inside the module is not reported here.
  ASSERT_EQ(references.size(), 1u);
  EXPECT_EQ(references[0].url, "x.js");
}

// Small pages are parsed in memory of their own that the next page reuses,
// large ones through malloc: both alike, and again alike.
TEST(HtmlLinksTest, PagesOfEverySizeAreReadAlikeOneAfterAnother) {
  // The order matters: the two small pages after the large one are parsed in memory that its parse
  // has already used, and must give the same links as the first.
  for (size_t filler : {size_t(0), size_t(300 * 1024), size_t(1000), size_t(0)}) {
    SCOPED_TRACE(filler);
    std::string page = "<p>";
    // Each piece is 8 bytes long, so 300 * 1024 gives 38400 elements and 1000 gives 125.
    for (size_t i = 0; i < filler / 8; ++i)
      page += "<b>x</b>";
    // The 9 bytes of <a href=" stand before the URL; last.html happens to be 9 bytes long as well.
    const size_t offset = page.size() + 9;
    page += "<a href=\"last.html\">x</a><img srcset=\"a.png 1x, b.png 2x\">";
    // Made anew each round, because the finder appends to what the vectors hold.
    std::vector<PageReference> links;
    std::vector<PageScript> scripts;
    std::string problem;
    ASSERT_TRUE(FindHtmlReferences(page, &links, &scripts, &problem));
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].url, "last.html");
    EXPECT_EQ(links[0].start, offset);
    EXPECT_EQ(links[0].end, offset + 9);
    EXPECT_EQ(links[2].url, "b.png");
  }
}

TEST(PageTextTest, LinesEndAtLfCrLfAndALoneCr) {
  const std::vector<size_t> starts = LineStarts("a\nb\r\nc\rd");
  EXPECT_EQ(starts, (std::vector<size_t>{0, 2, 5, 7}));
  unsigned long line = 0;
  unsigned long column = 0;
  PlaceOfByte(starts, 4, &line, &column);  // the LF of CR LF
  EXPECT_EQ(line, 2u);
  EXPECT_EQ(column, 3u);
  PlaceOfByte(starts, 7, &line, &column);
  EXPECT_EQ(line, 4u);
  EXPECT_EQ(column, 1u);
}

}  // namespace
