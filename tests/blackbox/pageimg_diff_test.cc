// pageimg diff, run as built: the entries added, removed and changed
// between two images, in name order, with diff(1)'s exit statuses.
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

// Runs the built pageimg diff on pairs of small images and pins its text, its JSON and its exit
// status. The helpers derive a changed page list from the shared kPages, Image turns each list
// into bytes, and the tests write these as old and new in the scratch directory. Status 0 stands
// for no difference, 1 for differences and 2 for an image that is unsound or cannot be opened. For
// unsound images the expected text comes from running pageimg verify on the same files.
class PageimgDiffTest : public PageimgTest {};

// 18, 3 and 4 bytes: 41 + 3 * 32 + 28 = 165 bytes.
const std::vector<ImagePage> kPages = {{"index.html", "<html>hello</html>", 1, 1},
                                       {"css/a.css", "a{}", 0, 0},
                                       {"js/b.js", "x=1;", 0, 0}};

// Works on a copy, as the two helpers below do, so the shared kPages stays as it is for the other
// cases. The index must be within the list; nothing checks it.
std::vector<ImagePage> With(std::vector<ImagePage> pages, size_t index, const ImagePage& page) {
  pages[index] = page;
  return pages;
}

std::vector<ImagePage> Without(std::vector<ImagePage> pages, size_t index) {
  pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(index));
  return pages;
}

std::vector<ImagePage> Plus(std::vector<ImagePage> pages, const ImagePage& page) {
  pages.push_back(page);
  return pages;
}

// output is used twice: as the exact text expected, and as the source of the values the JSON must
// hold. Names in it must therefore be free of blanks, since the test reads them back word by word.
struct DiffCase : TableCase {
  std::vector<ImagePage> old_pages;
  std::vector<ImagePage> new_pages;
  int exit_status;
  std::string output;
};

class Diff : public PageimgDiffTest, public ::testing::WithParamInterface<DiffCase> {};

TEST_P(Diff, ListsTheChangesInNameOrder) {
  const DiffCase& test_case = GetParam();
  // The file names matter: the summary line begins with "old", and the loop below takes that word
  // as its end.
  Write("old", Image(test_case.old_pages));
  Write("new", Image(test_case.new_pages));
  const RunResult run = Pageimg({"diff", "old", "new"});
  EXPECT_EQ(run.exit_status, test_case.exit_status);
  EXPECT_EQ(run.output, ConsoleText(test_case.output));

  // The JSON names the same changes.
  const RunResult json = Pageimg({"diff", "--json", "old", "new"});
  EXPECT_EQ(json.exit_status, test_case.exit_status);
  const nlohmann::json document = nlohmann::json::parse(json.output);
  std::istringstream lines(test_case.output);
  size_t index = 0;
  long long total = 0;
  // Reads three words a line, skipping the padding, and drops the rest with getline. The summary
  // line gives "old", "->" and "new:", so the loop ends there, before std::stoll could throw on
  // "->".
  for (std::string kind, delta, name, rest; lines >> kind >> delta >> name && kind != "old";
       std::getline(lines, rest), ++index) {
    // Must stop the test, not just record a failure: indexing a const JSON array past its end is
    // undefined.
    ASSERT_LT(index, document["changes"].size());
    const nlohmann::json& change = document["changes"][index];
    EXPECT_EQ(change["change"], kind);
    EXPECT_EQ(change["name"], name);
    // std::stoll accepts the printed sign, so "+5" gives 5 and "-18" gives -18.
    EXPECT_EQ(change["delta"], std::stoll(delta));
    total += std::stoll(delta);
  }
  // The loop catches a change missing from the JSON; this catches one too many, and is the whole
  // check when the text lists none.
  EXPECT_EQ(document["changes"].size(), index);
  // The sum covers file contents alone. In EveryKindInNameOrder it is 2 - 18 + 1 = -15.
  EXPECT_EQ(document["delta"], total);
  EXPECT_EQ(document["old_bytes"], Image(test_case.old_pages).size());
  EXPECT_EQ(document["new_bytes"], Image(test_case.new_pages).size());
  EXPECT_EQ(document["problems"], nlohmann::json::array());
}

// An entry costs 33 bytes on top of its contents, so adding 5 bytes takes the image from 165 to
// 165 + 33 + 5 = 203, while the delta is only +5. A delta of +0 does not mean equality: changed
// bytes or flags of the same length still exit with 1, whereas a different order alone exits with
// 0.
INSTANTIATE_TEST_SUITE_P(
    PageimgDiff, Diff,
    ::testing::ValuesIn(std::vector<DiffCase>{
        {{"TheSame"},
         kPages,
         kPages,
         0,
         "old -> new: 0 added, 0 removed, 0 changed, 3 unchanged; +0 bytes of files, the image "
         "165 -> 165 bytes\n"},
        {{"InAnotherOrderTheSame"},
         {kPages[2], kPages[0], kPages[1]},
         kPages,
         0,
         "old -> new: 0 added, 0 removed, 0 changed, 3 unchanged; +0 bytes of files, the image "
         "165 -> 165 bytes\n"},
        {{"AnEntryAdded"},
         kPages,
         Plus(kPages, {"img/c.png", "PNG!!", 0, 0}),
         1,
         "added             +5  img/c.png            5 bytes, flags 0 0\n"
         "old -> new: 1 added, 0 removed, 0 changed, 3 unchanged; +5 bytes of files, the image "
         "165 -> 203 bytes\n"},
        {{"AnEntryRemoved"},
         kPages,
         Without(kPages, 1),
         1,
         "removed           -3  css/a.css            3 bytes, flags 0 0\n"
         "old -> new: 0 added, 1 removed, 0 changed, 2 unchanged; -3 bytes of files, the image "
         "165 -> 129 bytes\n"},
        {{"ChangedInBytes"},
         kPages,
         With(kPages, 2, {"js/b.js", "x=2;", 0, 0}),
         1,
         "changed           +0  js/b.js              other bytes\n"
         "old -> new: 0 added, 0 removed, 1 changed, 2 unchanged; +0 bytes of files, the image "
         "165 -> 165 bytes\n"},
        {{"ChangedInSize"},
         kPages,
         With(kPages, 0, {"index.html", "<html>hello!</html>", 1, 1}),
         1,
         "changed           +1  index.html           18 -> 19 bytes\n"
         "old -> new: 0 added, 0 removed, 1 changed, 2 unchanged; +1 bytes of files, the image "
         "165 -> 166 bytes\n"},
        {{"ChangedInFlags"},
         kPages,
         With(kPages, 1, {"css/a.css", "a{}", 1, 1}),
         1,
         "changed           +0  css/a.css            flags 0 0 -> 1 1\n"
         "old -> new: 0 added, 0 removed, 1 changed, 2 unchanged; +0 bytes of files, the image "
         "165 -> 165 bytes\n"},
        {{"EveryKindInNameOrder"},
         kPages,
         {{"a.htm", "hi", 0, 0}, kPages[1], {"js/b.js", "x=10;", 1, 1}},
         1,
         "added             +2  a.htm                2 bytes, flags 0 0\n"
         "removed          -18  index.html           18 bytes, flags 1 1\n"
         "changed           +1  js/b.js              4 -> 5 bytes, flags 0 0 -> 1 1\n"
         "old -> new: 1 added, 1 removed, 1 changed, 1 unchanged; -15 bytes of files, the image "
         "165 -> 150 bytes\n"},
        // Of entries of one name, the first matches the first.
        {{"ANameUsedTwice"},
         Plus(kPages, kPages[2]),
         kPages,
         1,
         "removed           -4  js/b.js              4 bytes, flags 0 0\n"
         "old -> new: 0 added, 1 removed, 0 changed, 3 unchanged; -4 bytes of files, the image "
         "202 -> 165 bytes\n"},
    }),
    CaseTitle<DiffCase>);

TEST_F(PageimgDiffTest, ToolsImageAndPagepaksOfOneSiteAreTheSame) {
  MakeSiteImages("site");
  const RunResult run =
      Pageimg({"diff", "hp_merge", "pagepak_head.tmp", "--new-body", "pagepak_body.tmp"}, "site");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  // Matches only up to the semicolon, leaving the byte counts that follow unpinned.
  EXPECT_NE(run.output.find(ConsoleText("hp_merge -> pagepak_head.tmp: 0 added, 0 removed, 0 "
                                        "changed, 5 unchanged;")),
            std::string::npos)
      << run.output;
}

// An image that is not sound, or cannot be opened: diff's trouble, with
// verify's report of each image that is not sound and nothing compared.
struct TroubleCase : TableCase {
  bool old_sound;
  bool new_sound;
};

class Trouble : public PageimgDiffTest, public ::testing::WithParamInterface<TroubleCase> {};

TEST_P(Trouble, IsReportedAsVerifyReportsIt) {
  std::string unsound = Image(kPages);
  unsound.replace(EntryOffset(1) + 24, 4, Le32(5));  // the second entry's offset
  Write("old", GetParam().old_sound ? Image(kPages) : unsound);
  // The sound new image lacks a page, so it differs from a sound old one and a comparison made by
  // mistake would show up in the output.
  Write("new", GetParam().new_sound ? Image(Without(kPages, 0)) : unsound);
  std::string expected;
  for (const char* image : {"old", "new"}) {
    const RunResult verify = Pageimg({"verify", image});
    // A sound image adds nothing to the expected text, so diff must stay silent about it. With
    // both unsound, the old image's report comes first.
    if (verify.exit_status != 0)
      expected += verify.output;
  }
  // Were verify to accept the altered image, there would be no report to compare with, so the test
  // stops here.
  ASSERT_NE(expected, "");
  const RunResult run = Pageimg({"diff", "old", "new"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.output, expected);
  const nlohmann::json document =
      nlohmann::json::parse(Pageimg({"diff", "old", "new", "--json"}).output);
  // The key must be absent, not an empty array, which would read as two images without
  // differences.
  EXPECT_FALSE(document.contains("changes"));
  EXPECT_FALSE(document["problems"].empty());
}

// Both images sound is left out, since the test requires at least one report from verify.
INSTANTIATE_TEST_SUITE_P(PageimgDiff, Trouble,
                         ::testing::Values(TroubleCase{{"TheOldImage"}, false, true},
                                           TroubleCase{{"TheNewImage"}, true, false},
                                           TroubleCase{{"BothImages"}, false, false}),
                         CaseTitle<TroubleCase>);

TEST_F(PageimgDiffTest, AnImageThatCannotBeOpenedIsTrouble) {
  Write("old", Image(kPages));
  RunResult run = Pageimg({"diff", "old", "missing"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.output,
            ConsoleText("pageimg: cannot open image missing: No such file or directory\n"));
  // The same image on both sides would compare equal, so the status of 2 can come only from the
  // body that cannot be opened.
  run = Pageimg({"diff", "old", "old", "--old-body", "gone"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.output, ConsoleText("pageimg: cannot open body gone: No such file or directory\n"));
}

}  // namespace
