#include "pageimg/links/css_links.h"

#include <gtest/gtest.h>

#include <vector>

#include "case_table.h"

// Found by argument-dependent lookup: beside PageLink, outside the namespace.
bool operator==(const PageLink& a, const PageLink& b) {
  return a.url == b.url && a.offset == b.offset;
}

void PrintTo(const PageLink& link, std::ostream* out) {
  *out << "'" << link.url << "' at " << link.offset;
}

namespace {

struct CssCase : TableCase {
  const char* css;
  std::vector<PageLink> links;
};

class CssLinksTest : public ::testing::TestWithParam<CssCase> {};

TEST_P(CssLinksTest, FindsEveryUrlAndImportAtItsFirstByte) {
  std::vector<PageLink> links;
  FindCssLinks(GetParam().css, &links);
  EXPECT_EQ(links, GetParam().links);
}

INSTANTIATE_TEST_SUITE_P(
    StyleSheets, CssLinksTest,
    ::testing::Values(
        CssCase{{"UnquotedUrl"}, "a{background:url(img/a.png)}", {{"img/a.png", 17}}},
        CssCase{{"DoubleQuotedUrl"}, "a{b:url(\"x.png\")}", {{"x.png", 9}}},
        CssCase{{"SingleQuotedUrlWithSpaces"}, "a{b:url( 'a b.png' )}", {{"a b.png", 10}}},
        CssCase{{"WhiteSpaceAroundAnUnquotedUrl"}, "url(\n  x.png  )", {{"x.png", 7}}},
        CssCase{{"UrlInCapitals"}, "b{c:URL(x.png)}", {{"x.png", 8}}},
        CssCase{{"EscapesInAnUnquotedUrl"}, "url(a\\29 b\\ c.png)", {{"a)b c.png", 4}}},
        CssCase{{"EscapesInAQuotedUrl"}, "url(\"a\\\"b\\\nc.png\")", {{"a\"bc.png", 5}}},
        CssCase{{"NameWrittenWithAnEscape"}, "\\75 rl(x.png)", {{"x.png", 7}}},
        CssCase{{"CommentsAreSkipped"},
                "/* url(no.png) @import \"no.css\"; */url(yes.png)",
                {{"yes.png", 39}}},
        CssCase{{"AStringIsNoUrl"}, "a::before{content:\"url(no.png)\"}", {}},
        CssCase{{"AWordEndingInUrlIsNoUrl"}, "a{b:myurl(no.png) -url(no.png) #url(no.png)}", {}},
        CssCase{{"ANumberWithAUnitIsNoUrl"}, "a{b:10url(no.png)}", {}},
        CssCase{{"ImportOfAString"},
                "@import \"a.css\";\n@import 'b.css' screen;",
                {{"a.css", 9}, {"b.css", 26}}},
        CssCase{{"ImportOfAUrl"}, "@import url(c.css);", {{"c.css", 12}}},
        CssCase{{"ImportInCapitalsWithAComment"}, "@IMPORT /* why */ \"d.css\";", {{"d.css", 19}}},
        CssCase{{"AStringAfterOtherAtRulesIsNoLink"}, "@media \"no\"{} @import; \"no.css\"", {}},
        CssCase{
            "MalformedUrlsAreDropped", "url(a b) url(a\"b) url(a(b) url(ok.png)", {{"ok.png", 31}}},
        CssCase{{"EmptyUrlsAreDropped"}, "url() url(\"\") url(  )", {}},
        CssCase{{"AStringCutByALineEndIsDropped"}, "@import \"a.css\n\";", {}},
        CssCase{{"UrlsOnSeveralLines"},
                "a{b:url(1.png)}\r\nc{d:url(2.png)}",
                {{"1.png", 8}, {"2.png", 25}}},
        CssCase{{"UnterminatedAtTheEnd"}, "a{b:url(last.png", {{"last.png", 8}}}),
    CaseTitle<CssCase>);

}  // namespace
