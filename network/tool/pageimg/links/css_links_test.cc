/*
 * Runs FindCssReferences over a table of small style sheets and compares what it finds with the
 * expected URLs and their byte ranges. Each CssCase pairs a sheet with its list, and the one
 * parameterized test reduces every PageReference to a PlacedUrl before comparing. Cases with an
 * empty list check that text resembling a link yields nothing.
 */
#include "pageimg/links/css_links.h"

#include <gtest/gtest.h>

#include <vector>

#include "case_table.h"

namespace {

// A URL and the bytes that write it.
struct PlacedUrl {
  std::string url;
  // Offsets into the sheet, end exclusive, without the quotes. They span the bytes as written, so
  // with escapes end - start exceeds the length of url.
  size_t start;
  size_t end;
};

// Lets EXPECT_EQ compare whole vectors of these.
bool operator==(const PlacedUrl& a, const PlacedUrl& b) {
  return a.url == b.url && a.start == b.start && a.end == b.end;
}

// GoogleTest finds this by argument-dependent lookup and uses it to show both lists when a case
// fails.
void PrintTo(const PlacedUrl& url, std::ostream* out) {
  *out << "'" << url.url << "' at [" << url.start << ", " << url.end << ")";
}

struct CssCase : TableCase {
  const char* css;
  std::vector<PlacedUrl> urls;
};

class CssLinksTest : public ::testing::TestWithParam<CssCase> {};

TEST_P(CssLinksTest, FindsEveryUrlImportAndImageSetStringAtItsBytes) {
  std::vector<PageReference> references;
  FindCssReferences(GetParam().css, &references);
  std::vector<PlacedUrl> found;
  for (const PageReference& reference : references) {
    // PlacedUrl carries neither of these two fields, so they are checked here for each reference.
    EXPECT_EQ(reference.syntax, kCssSyntax);
    EXPECT_TRUE(reference.exact);
    found.push_back(PlacedUrl{reference.url, reference.start, reference.end});
  }
  // Order and count matter too: a missing, extra or swapped reference fails.
  EXPECT_EQ(found, GetParam().urls);
}

// In EscapesInAnUnquotedUrl the URL starts at 4, after "url(", and its 13 written bytes end at 17,
// though it resolves to the 9 characters "a)b c.png": the space after \29 ends the hex escape and
// is dropped, while the escaped space stays. In ImageSetStringsAndUrls the string inside type() is
// not expected, as it stands one parenthesis deeper than the arguments of image-set().
INSTANTIATE_TEST_SUITE_P(
    StyleSheets, CssLinksTest,
    ::testing::Values(
        CssCase{{"UnquotedUrl"}, "a{background:url(img/a.png)}", {{"img/a.png", 17, 26}}},
        CssCase{{"DoubleQuotedUrl"}, "a{b:url(\"x.png\")}", {{"x.png", 9, 14}}},
        CssCase{{"SingleQuotedUrlWithSpaces"}, "a{b:url( 'a b.png' )}", {{"a b.png", 10, 17}}},
        CssCase{{"WhiteSpaceAroundAnUnquotedUrl"}, "url(\n  x.png  )", {{"x.png", 7, 12}}},
        CssCase{{"UrlInCapitals"}, "b{c:URL(x.png)}", {{"x.png", 8, 13}}},
        CssCase{{"EscapesInAnUnquotedUrl"}, "url(a\\29 b\\ c.png)", {{"a)b c.png", 4, 17}}},
        CssCase{{"EscapesInAQuotedUrl"}, "url(\"a\\\"b\\\nc.png\")", {{"a\"bc.png", 5, 16}}},
        CssCase{{"NameWrittenWithAnEscape"}, "\\75 rl(x.png)", {{"x.png", 7, 12}}},
        CssCase{{"CommentsAreSkipped"},
                "/* url(no.png) @import \"no.css\"; */url(yes.png)",
                {{"yes.png", 39, 46}}},
        CssCase{{"AStringIsNoUrl"}, "a::before{content:\"url(no.png)\"}", {}},
        CssCase{{"AWordEndingInUrlIsNoUrl"}, "a{b:myurl(no.png) -url(no.png) #url(no.png)}", {}},
        CssCase{{"ANumberWithAUnitIsNoUrl"}, "a{b:10url(no.png)}", {}},
        CssCase{{"ImportOfAString"},
                "@import \"a.css\";\n@import 'b.css' screen;",
                {{"a.css", 9, 14}, {"b.css", 26, 31}}},
        CssCase{{"ImportOfAUrl"}, "@import url(c.css);", {{"c.css", 12, 17}}},
        CssCase{
            {"ImportInCapitalsWithAComment"}, "@IMPORT /* why */ \"d.css\";", {{"d.css", 19, 24}}},
        CssCase{{"AStringAfterOtherAtRulesIsNoLink"}, "@media \"no\"{} @import; \"no.css\"", {}},
        CssCase{{"MalformedUrlsAreDropped"},
                "url(a b) url(a\"b) url(a(b) url(ok.png)",
                {{"ok.png", 31, 37}}},
        CssCase{{"EmptyUrlsAreDropped"}, "url() url(\"\") url(  )", {}},
        CssCase{{"AStringCutByALineEndIsDropped"}, "@import \"a.css\n\";", {}},
        CssCase{{"UrlsOnSeveralLines"},
                "a{b:url(1.png)}\r\nc{d:url(2.png)}",
                {{"1.png", 8, 13}, {"2.png", 25, 30}}},
        CssCase{{"UnterminatedAtTheEnd"}, "a{b:url(last.png", {{"last.png", 8, 16}}},
        CssCase{{"ImageSetStringsAndUrls"},
                "a{b:image-set(\"a.png\" 1x, url(b.png) 2x, 'c.avif' type('image/avif'))}",
                {{"a.png", 15, 20}, {"b.png", 30, 35}, {"c.avif", 42, 48}}},
        CssCase{{"PrefixedImageSetAndAStringAfterIt"},
                "-webkit-image-set(\"x.png\" 1x) \"no.png\" f(\"no.png\")",
                {{"x.png", 19, 24}}},
        CssCase{{"ImageSetAfterAQuotedUrlFunction"},
                "a{b:url(\"u.png\"),image-set(\"v.png\" 1x)}",
                {{"u.png", 9, 14}, {"v.png", 28, 33}}}),
    CaseTitle<CssCase>);

}  // namespace
