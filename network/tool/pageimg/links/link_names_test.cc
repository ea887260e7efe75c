/*
 * Runs ResolveLink over a table of links and compares what it returns with what each row expects.
 * A row holds a page name, a URL, a prefix and the expected target, with the expected name where
 * the target is kLinkToName. One parameterized test body serves the whole table, and rows share no
 * state, so a new rule needs only a new row.
 */
#include "pageimg/links/link_names.h"

#include <gtest/gtest.h>

#include "case_table.h"

namespace {

// The inner braces that open a row fill the TableCase base, and the other values follow in the
// order of these fields. The page, url and prefix have one type, so swapped values still compile.
struct ResolveCase : TableCase {
  const char* page;
  const char* url;
  const char* prefix;
  LinkTarget target;
  const char* name;  // for kLinkToName
};

class ResolveLinkTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveLinkTest, NamesTheEntryABrowserWouldAskFor) {
  const ResolveCase& test_case = GetParam();
  // RootDirectory expects an empty name, so starting from an empty string would let that row pass
  // even if ResolveLink set nothing.
  std::string name = "unset";
  EXPECT_EQ(ResolveLink(test_case.page, test_case.url, test_case.prefix, &name), test_case.target);
  // For the other targets ResolveLink returns before it writes the name, so the "" in those rows
  // is a filler that is not compared.
  if (test_case.target == kLinkToName) {
    EXPECT_EQ(name, test_case.name);
  }
}

// Some rows depend on the order of steps. "..%2Fx.png" is split before it is decoded, so it stays
// one segment, "../x.png", which is not ".." and is joined to d as "d/../x.png". In "a%zz%4" the
// first escape has no hex digits and the second is cut short, so both stay. With prefix "web/",
// the page web/dir/p.html counts as dir/p.html: one ".." reaches web/, a second finds no directory
// left and is outside the root. A last ".." from d/e/p.html gives "d/", with the slash that marks
// a directory.
INSTANTIATE_TEST_SUITE_P(
    Links, ResolveLinkTest,
    ::testing::Values(
        ResolveCase{{"BesideThePage"}, "index.html", "a.png", "", kLinkToName, "a.png"},
        ResolveCase{{"InThePagesDirectory"}, "dir/p.html", "a.png", "", kLinkToName, "dir/a.png"},
        ResolveCase{{"DotSlash"}, "dir/p.html", "./img/./a.png", "", kLinkToName, "dir/img/a.png"},
        ResolveCase{{"DotDot"}, "dir/sub/p.html", "../a.png", "", kLinkToName, "dir/a.png"},
        ResolveCase{{"DotDotPastTheTop"}, "dir/p.html", "../../a.png", "", kLinkOutsideRoot, ""},
        ResolveCase{{"DotDotFromTheTop"}, "p.html", "../a.png", "", kLinkOutsideRoot, ""},
        ResolveCase{
            {"LeadingSlashIsTheRoot"}, "dir/p.html", "/css/a.css", "", kLinkToName, "css/a.css"},
        ResolveCase{{"LeadingSlashIsThePrefix"},
                    "/dir/p.html",
                    "/css/a.css",
                    "/",
                    kLinkToName,
                    "/css/a.css"},
        ResolveCase{{"RelativeBelowThePrefix"},
                    "web/dir/p.html",
                    "../x.png",
                    "web/",
                    kLinkToName,
                    "web/x.png"},
        ResolveCase{
            {"DotDotPastThePrefix"}, "web/dir/p.html", "../../x.png", "web/", kLinkOutsideRoot, ""},
        ResolveCase{{"AbsoluteUnderAPrefix"},
                    "web/p.html",
                    "/a/../b.css",
                    "web/",
                    kLinkToName,
                    "web/b.css"},
        ResolveCase{
            {"QueryAndFragmentDropped"}, "p.html", "a.html?x=1#top", "", kLinkToName, "a.html"},
        ResolveCase{
            {"FragmentBeforeAQuestionMark"}, "p.html", "a.html#x?y", "", kLinkToName, "a.html"},
        ResolveCase{{"FragmentAloneIsThePage"}, "p.html", "#top", "", kLinkNotLocal, ""},
        ResolveCase{{"QueryAloneIsThePage"}, "p.html", "?q=1", "", kLinkNotLocal, ""},
        ResolveCase{{"EmptyIsThePage"}, "p.html", " ", "", kLinkNotLocal, ""},
        ResolveCase{{"PercentDecoded"}, "p.html", "a%20b%2Ehtml", "", kLinkToName, "a b.html"},
        ResolveCase{{"PercentDotsAreDotSegments"}, "d/p.html", "%2e%2E/x", "", kLinkToName, "x"},
        ResolveCase{{"PercentTwoFIsPartOfItsSegment"},
                    "d/p.html",
                    "..%2Fx.png",
                    "",
                    kLinkToName,
                    "d/../x.png"},
        ResolveCase{{"MalformedPercentStays"}, "p.html", "a%zz%4", "", kLinkToName, "a%zz%4"},
        ResolveCase{{"HttpScheme"}, "p.html", "http://example.org/a", "", kLinkNotLocal, ""},
        ResolveCase{{"DataUrl"}, "p.html", "data:image/png;base64,AAAA", "", kLinkNotLocal, ""},
        ResolveCase{{"MailtoWithCapitals"}, "p.html", "MailTo:x@y", "", kLinkNotLocal, ""},
        ResolveCase{{"JavascriptUrl"}, "p.html", "javascript:void(0)", "", kLinkNotLocal, ""},
        ResolveCase{
            {"HostWithoutScheme"}, "p.html", "//cdn.example.org/a.js", "", kLinkNotLocal, ""},
        ResolveCase{{"ColonAfterASlashIsNoScheme"}, "p.html", "a/b:c", "", kLinkToName, "a/b:c"},
        ResolveCase{{"BackslashIsASlash"}, "p.html", "img\\a.png", "", kLinkToName, "img/a.png"},
        ResolveCase{{"BackslashesMakeAHost"}, "p.html", "\\\\host\\a.png", "", kLinkNotLocal, ""},
        ResolveCase{{"WhiteSpaceAroundAndLineEndsInside"},
                    "p.html",
                    "\t a\n.p\rng \n",
                    "",
                    kLinkToName,
                    "a.png"},
        ResolveCase{{"TrailingSlashIsADirectory"}, "d/p.html", "sub/", "", kLinkToName, "d/sub/"},
        ResolveCase{{"LastDotDotIsADirectory"}, "d/e/p.html", "..", "", kLinkToName, "d/"},
        ResolveCase{{"RootDirectory"}, "d/p.html", "/", "", kLinkToName, ""},
        ResolveCase{{"RootDirectoryUnderAPrefix"}, "/d/p.html", "/", "/", kLinkToName, "/"}),
    CaseTitle<ResolveCase>);

}  // namespace
