/*
 * Runs a table of gitignore-style globs against paths and checks the matchers' answers. Each row
 * goes through one parameterised test, which has ReadSiteGlob parse the text, asks the directory
 * or the file matcher, as the row says, and compares. Globs the reader must refuse have no answer
 * to compare, so a plain test looks at the text returned for them.
 */
#include "pageimg/site/site_globs.h"

#include <gtest/gtest.h>

#include <string>

#include "test.h"

namespace {

struct GlobCase : TableCase {
  std::string glob;
  std::string path;
  // Picks the matcher, since the path itself carries no slash at its end: "docs/" misses "docs" as
  // a file but takes it as a directory.
  bool directory;  // path is a directory's
  bool matches;
};

// A slash at the front or inside ties a glob to the top, so "js/app.js" misses "assets/js/app.js",
// while "node_modules" has none and is found below "a". The two bools stand side by side:
// directory first, then the answer.
const GlobCase kGlobCases[] = {
    {{"NameAtAnyDepth"}, "*.map", "assets/js/app.js.map", false, true},
    {{"NameAtTheTop"}, "*.map", "app.js.map", false, true},
    {{"StarStopsAtASlash"}, "assets/*.js", "assets/js/app.js", false, false},
    {{"StarWithinAPart"}, "assets/*.js", "assets/app.js", false, true},
    {{"AnchoredByASlashInside"}, "js/app.js", "assets/js/app.js", false, false},
    {{"AnchoredByALeadingSlash"}, "/app.js", "js/app.js", false, false},
    {{"LeadingSlashAtTheTop"}, "/app.js", "app.js", false, true},
    {{"DirectoryTakesWhatItHolds"}, "docs", "docs/a/b.html", false, true},
    {{"DirectoryAtAnyDepth"}, "node_modules", "a/node_modules/x/y.js", false, true},
    {{"DirectoriesOnlyNotAFile"}, "docs/", "docs", false, false},
    {{"DirectoriesOnlyTheDirectory"}, "docs/", "docs", true, true},
    {{"DirectoriesOnlyWhatItHolds"}, "docs/", "docs/readme.md", false, true},
    {{"LeadingStarStarAnyDepth"}, "**/readme.md", "a/b/readme.md", false, true},
    {{"LeadingStarStarNoDepth"}, "**/readme.md", "readme.md", false, true},
    {{"MiddleStarStarNone"}, "a/**/b.js", "a/b.js", false, true},
    {{"MiddleStarStarSome"}, "a/**/b.js", "a/x/y/b.js", false, true},
    {{"MiddleStarStarElsewhere"}, "a/**/b.js", "x/a/b.js", false, false},
    {{"TrailingStarStarInside"}, "a/**", "a/x/y", false, true},
    {{"TrailingStarStarNotItself"}, "a/**", "a", false, false},
    {{"StarStarAloneEverything"}, "**", "x/y/z.png", false, true},
    {{"QuestionMarkOneByte"}, "?.js", "a.js", false, true},
    {{"QuestionMarkNotASlash"}, "a?b", "a/b", false, false},
    {{"ASet"}, "img/[ab].png", "img/b.png", false, true},
    {{"ARange"}, "v[0-9].js", "v7.js", false, true},
    {{"ANegatedSet"}, "v[!0-9].js", "v7.js", false, false},
    {{"AnUnclosedSetIsABracket"}, "a[b", "a[b", false, true},
    {{"AnEscapedStar"}, "a\\*", "ab", false, false},
    {{"AnEscapedStarItself"}, "a\\*", "a*", false, true},
    {{"AnEscapedBang"}, "\\!x", "!x", false, true},
    {{"StarsBacktrack"}, "*a*b*c", "xaybzabc", false, true},
    {{"StarsFail"}, "*a*b*c", "xaybzab", false, false},
    {{"CaseCounts"}, "*.PNG", "a.png", false, false},
};

class SiteGlobTest : public ::testing::TestWithParam<GlobCase> {};

TEST_P(SiteGlobTest, MatchesAsGitignoreDoes) {
  const GlobCase& test_case = GetParam();
  SiteGlob glob;
  // ReadSiteGlob returns "" on success, else why not; a refusal ends the case here, as there is no
  // glob to match with.
  ASSERT_EQ(ReadSiteGlob(test_case.glob, &glob), "");
  const bool matches = test_case.directory ? GlobMatchesDirectory(glob, test_case.path)
                                           : GlobMatchesFile(glob, test_case.path);
  EXPECT_EQ(matches, test_case.matches);
}

INSTANTIATE_TEST_SUITE_P(SiteGlobs, SiteGlobTest, ::testing::ValuesIn(kGlobCases),
                         CaseTitle<GlobCase>);

TEST(SiteGlobs, GlobsThatMatchNothingOrNegateAreRefused) {
  SiteGlob glob;
  EXPECT_NE(ReadSiteGlob("", &glob), "");
  EXPECT_NE(ReadSiteGlob("/", &glob), "");
  // An accepted glob would return "", in which find gives npos, so this checks the refusal as well
  // as its wording.
  EXPECT_NE(ReadSiteGlob("!keep.js", &glob).find("negates"), std::string::npos);
}

}  // namespace
