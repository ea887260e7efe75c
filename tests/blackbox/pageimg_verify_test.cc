// pageimg verify, run as built: soundness on hand-broken images, and the
// read-back against a reference list or a directory after the files changed.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

// Builds small page images in memory, breaks them in known ways, and holds what pageimg verify
// prints and returns against what each break must give. The soundness tests change the bytes of
// one sound three-file image. The read-back tests make images from a copy of the example site
// first and change the site or its list only afterwards, so that the image and its sources
// disagree. Throughout, verify exits with 0 when it finds nothing or only warnings, with 1 when it
// finds an error, and with 2 when an input cannot be opened.
class PageimgVerifyTest : public PageimgTest {};

// 18, 0 and 4 bytes: header_size 137, offsets 0, 19 and 20, content_size 25,
// 162 bytes in all.  Pages as they stand, flagged 0 0: no gzip copies.
const std::vector<ImagePage> kPages = {
    {"index.html", "<html>hello</html>", 0, 0}, {"empty.css", "", 0, 0}, {"a.js", "x=1;", 0, 0}};

// Overwrites one table entry in place. As many bytes go out as come in, so the image keeps its
// size and the other entries and the contents stay where they were; a case then shows only the
// problems of the entry it changed.
std::string WithEntry(std::string image, size_t index, const std::string& entry) {
  return image.replace(EntryOffset(index), entry.size(), entry);
}

// One way to break the sound image, and what verify must say of it in each of its three runs.
struct CorruptionCase : TableCase {
  // Gets the sound image by value and returns the broken one, so no case sees another's changes.
  std::function<std::string(std::string)> corrupt;
  // Held without the file name in front, because the same lines are expected behind "image: " for
  // the single file and behind "head: " for the split pair.
  std::vector<std::string> problems;  // the lines before the count
  const char* count;
  // Follows the errors alone: a case with one warning and no error expects 0.
  int exit_status;
};

class Corruption : public PageimgVerifyTest,
                   public ::testing::WithParamInterface<CorruptionCase> {};

// Verifies the same broken bytes as one file, as a head and body pair, and as JSON. The two text
// runs must give the same problems in the same order, and the JSON run must give as many.
TEST_P(Corruption, IsFoundWithItsMessage) {
  const CorruptionCase& test_case = GetParam();
  const std::string sound = Image(kPages);
  // The cases write at fixed places (4, 28, 33, 37) and their messages quote sizes such as 162 and
  // 25, so with another layout they would break something other than what they name.
  ASSERT_EQ(sound.size(), 162u);
  const std::string image = test_case.corrupt(sound);
  Write("image", image);
  std::string expected;
  for (const std::string& problem : test_case.problems)
    expected += "image: " + problem + "\n";
  expected += std::string("image: ") + test_case.count + "\n";
  RunResult run = Pageimg({"verify", "image"});
  EXPECT_EQ(run.output, ConsoleText(expected));
  EXPECT_EQ(run.exit_status, test_case.exit_status);

  // The same image as pagepak's two files, cut at the end of its table.
  const size_t cut = image.size() < 137 ? image.size() / 2 : 137;
  // The 40-byte image is cut into 20 and 20, so even its preamble is spread over both files; the
  // message must still count 40 bytes in all.
  Write("head", image.substr(0, cut));
  Write("body", image.substr(cut));
  run = Pageimg({"verify", "head", "body"});
  std::string expected_split;
  for (const std::string& problem : test_case.problems)
    expected_split += "head: " + problem + "\n";
  // Problems that lie in the body are reported under the head's name too.
  EXPECT_EQ(run.output, ConsoleText(expected_split + "head: " + test_case.count + "\n"));

  // The text is not compared again here, only the exit status, the image's name and the number of
  // problems.
  run = Pageimg({"verify", "image", "--json"});
  EXPECT_EQ(run.exit_status, test_case.exit_status);
  nlohmann::json document = nlohmann::json::parse(run.output);
  ASSERT_EQ(document["problems"].size(), test_case.problems.size());
  EXPECT_EQ(document["image"], "image");
  EXPECT_EQ(document["errors"].get<size_t>() + document["warnings"].get<size_t>(),
            test_case.problems.size());
}

// A header_size that cannot be right ends the check with 0 entries, since the table's length hangs
// on it; a wrong signature or tag does not, and all 3 entries are still walked. In
// BrokenOffsetChain, entry 1 is empty and claims offset 17, so its NUL is looked for on the last
// ">" (0x3E) of the first page. Entry 2 at offset 20 draws no complaint, because the expected
// offset is summed from the sizes (18 + 1, then 0 + 1) and not taken from the wrong offset before
// it.
INSTANTIATE_TEST_SUITE_P(
    PageimgVerify, Corruption,
    ::testing::ValuesIn(std::vector<CorruptionCase>{
        {{"None"},
         [](std::string image) { return image; },
         {},
         "3 entries, 0 errors, 0 warnings",
         0},
        {{"WrongSignature"},
         [](std::string image) { return image.replace(4, 1, "s"); },
         {"signature is not \"QZT Semiconductor Co., Ltd.\""},
         "3 entries, 1 error, 0 warnings",
         1},
        {{"WrongTag"},
         [](std::string image) { return image.replace(28, 4, "HTM5"); },
         {"tag is not \"HTML\""},
         "3 entries, 1 error, 0 warnings",
         1},
        {{"UnfinishedPagepakRun"},
         [](std::string image) { return image.replace(33, 8, "00000000"); },
         {"header_size and content_size still hold pagepak's placeholder \"00000000\": the run "
          "that wrote it did not finish"},
         "0 entries, 1 error, 0 warnings",
         1},
        {{"HeaderSizeNot41Plus32N"},
         [](std::string image) { return image.replace(33, 4, Le32(138)); },
         {"header_size 138 is not 41 + 32 n"},
         "0 entries, 1 error, 0 warnings",
         1},
        {{"HeaderSizeBeyondTheEnd"},
         [](std::string image) { return image.replace(33, 4, Le32(41 + 32 * 10)); },
         {"header_size 361 is beyond the image's end (162 bytes)"},
         "0 entries, 1 error, 0 warnings",
         1},
        {{"ContentSizeWrong"},
         [](std::string image) { return image.replace(37, 4, Le32(30)); },
         {"content_size 30, but 25 bytes follow the head",
          "content_size 30, but the entries take 25 bytes (each file and its NUL)"},
         "3 entries, 2 errors, 0 warnings",
         1},
        {{"BrokenOffsetChain"},
         [](std::string image) { return WithEntry(image, 1, Entry("empty.css", 0, 17, 0, 0)); },
         {"entry 1 (empty.css): offset 17, but the entries before it end at 19",
          "entry 1 (empty.css): no NUL behind its content (byte 0x3E instead)"},
         "3 entries, 2 errors, 0 warnings",
         1},
        {{"MissingNul"},
         [](std::string image) { return image.replace(FileOffset(kPages, 0) + 18, 1, "Z"); },
         {"entry 0 (index.html): no NUL behind its content (byte 0x5A instead)"},
         "3 entries, 1 error, 0 warnings",
         1},
        {{"TruncatedFile"},
         [](std::string image) { return image.substr(0, image.size() - 3); },
         {"content_size 25, but 22 bytes follow the head",
          "entry 2 (a.js): its 4 bytes at offset 20 and their NUL run past the image's end (22 "
          "bytes of content)"},
         "3 entries, 2 errors, 0 warnings",
         1},
        {{"NameFieldWithoutNul"},
         [](std::string image) {
           // Twenty letters fill the name field to its end and leave no room for the NUL.
           return WithEntry(image, 0, Entry("abcdefghijklmnopqrst", 18, 0, 0, 0));
         },
         {"entry 0 (abcdefghijklmnopqrst): name field holds no NUL"},
         "3 entries, 1 error, 0 warnings",
         1},
        {{"BytesAfterTheNamesNul"},
         [](std::string image) {
           // The length 14 (10 letters, the NUL, then "old") has to be given: a string made from
           // the literal alone would stop at the NUL and lose the bytes this case is about.
           return WithEntry(image, 0, Entry(std::string("index.html\0old", 14), 18, 0, 0, 0));
         },
         {"entry 0 (index.html): name field holds bytes after its NUL"},
         "3 entries, 1 error, 0 warnings",
         1},
        {{"EmptyName"},
         [](std::string image) { return WithEntry(image, 1, Entry("", 0, 19, 0, 0)); },
         {"entry 1 (): name is empty"},
         "3 entries, 1 error, 0 warnings",
         1},
        {{"ShorterThanThePreamble"},
         [](std::string image) { return image.substr(0, 40); },
         {"40 bytes, shorter than the 41-byte preamble"},
         "0 entries, 1 error, 0 warnings",
         1},
        // Once said to be fine: the firmware sends such an entry as it is
        // with Content-Encoding: gzip, and browsers show garbage.
        {{"FlaggedAGzipCopyButNoGzipStream"},
         [](std::string image) { return WithEntry(image, 0, Entry("index.html", 18, 0, 1, 1)); },
         {"entry 0 (index.html): warning: is_compressed 1 and be_decompressed 1 send it with "
          "Content-Encoding: gzip, but it is no gzip stream"},
         "3 entries, 0 errors, 1 warning",
         0},
        {{"FlaggedADownloadThatIsNoGzipStream"},
         [](std::string image) { return WithEntry(image, 2, Entry("a.js", 4, 20, 1, 0)); },
         {},
         "3 entries, 0 errors, 0 warnings",
         0},
        {{"ANameUsedTwice"},
         [](std::string image) { return WithEntry(image, 2, Entry("index.html", 4, 20, 0, 0)); },
         {"entry 2 (index.html): warning: entry 0 has the same name"},
         "3 entries, 0 errors, 1 warning",
         0},
    }),
    CaseTitle<CorruptionCase>);

// Each problem in the one shape of every command, its keys in their order:
// the image as given, the entry, no place in a list.
TEST_F(PageimgVerifyTest, JsonGivesEachProblemsImageEntryAndSeverityInTheOneShape) {
  std::string image = Image(kPages);
  // One changed entry brings three problems: offset 21 where 20 is due, an end at 21 + 4 + 1 = 26
  // in 25 bytes of content, and a name that entry 0 already has.
  image = WithEntry(image, 2, Entry("index.html", 4, 21, 0, 0));
  Write("image", image);
  RunResult run = Pageimg({"verify", "image", "--json"});
  EXPECT_EQ(run.exit_status, 1);
  // An ordered_json keeps its keys as they came and compares them in that order; with plain json,
  // keys in another order would pass as equal.
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(run.output);
  EXPECT_EQ(document["entries"], 3);
  EXPECT_EQ(document["errors"], 2);
  EXPECT_EQ(document["warnings"], 1);
  const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(R"json([
    {"severity": "error", "file": "image", "entry": 2, "name": "index.html",
     "line": null, "column": null,
     "message": "offset 21, but the entries before it end at 20"},
    {"severity": "error", "file": "image", "entry": 2, "name": "index.html",
     "line": null, "column": null,
     "message": "its 4 bytes at offset 21 and their NUL run past the image's end (25 bytes of content)"},
    {"severity": "warning", "file": "image", "entry": 2, "name": "index.html",
     "line": null, "column": null,
     "message": "entry 0 has the same name"}])json");
  EXPECT_EQ(document["problems"], expected);
}

// One change made to the site behind the image's back, and the complaints it must bring.
struct ReadBackCase : TableCase {
  // Changes the site, at its path, after the images were made.
  std::function<void(const std::string& site)> change;
  // Whole lines with the image's name in front, unlike those of CorruptionCase. Each counts as an
  // error: the closing line is built from their number and 0 warnings.
  std::vector<std::string> problems;
};

// The example's list, as the copy of the site holds it before a change.
std::string SiteList() {
  // Reads the example itself and not the test's copy, so a change can start from the unchanged
  // text.
  return ReadFileOrAddFailure(std::string(EXAMPLE_SITE_DIR) + "/site.ref");
}

class ReadBackAgainstTheList : public PageimgVerifyTest,
                               public ::testing::WithParamInterface<ReadBackCase> {};

// The images must be made before the change, or they would take it in and agree with the site
// again. The run's directory is the site, which is why the messages name its files without a path.
TEST_P(ReadBackAgainstTheList, CatchesWhatChangedAfterTheRun) {
  const ReadBackCase& test_case = GetParam();
  MakeSiteImages("site");
  test_case.change(Path("site"));
  std::string expected;
  for (const std::string& problem : test_case.problems)
    expected += problem + "\n";
  expected += "hp_merge: 5 entries, " + Counted(test_case.problems.size(), "error", "errors") +
              ", 0 warnings\n";
  RunResult run = Pageimg({"verify", "hp_merge", "--list", "site.ref"}, "site");
  EXPECT_EQ(run.output, ConsoleText(expected));
  // A single disagreement is enough for 1; only the unchanged site gives 0.
  EXPECT_EQ(run.exit_status, test_case.problems.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    PageimgVerify, ReadBackAgainstTheList,
    ::testing::ValuesIn(std::vector<ReadBackCase>{
        {{"Nothing"}, [](const std::string&) {}, {}},
        {{"APagesBytes"},
         [](const std::string& site) {
           // Flipping one bit makes the byte differ whatever it was and leaves the size alone, so
           // the comparison of the bytes has to find it.
           std::string page = ReadFileOrAddFailure(site + "/style.css.gz");
           page[10] = static_cast<char>(page[10] ^ 1);
           WriteFileOrDie(site + "/style.css.gz", page);
         },
         {"hp_merge: entry 4 (style.css): differs from style.css.gz from byte 10 on"}},
        {{"APagesSize"},
         [](const std::string& site) {
           // One byte more is reported as a difference in size alone, with no second line about
           // the bytes.
           WriteFileOrDie(site + "/logo.png.gz", ReadFileOrAddFailure(site + "/logo.png.gz") + "!");
         },
         {"hp_merge: entry 1 (logo.png): 123 bytes, but logo.png.gz now holds 124"}},
        {{"APageRemoved"},
         [](const std::string& site) { unlink((site + "/setup.htm.gz").c_str()); },
         {"hp_merge: entry 2 (setup.htm): setup.htm.gz cannot be read: No such file or "
          "directory"}},
        {{"AFlagInTheList"},
         [](const std::string& site) {
           std::string changed = SiteList();
           // The first match lies in the list's first record, so only the first flag of index.html
           // turns to 0, while the image still holds 1.
           changed.replace(changed.find("1   1"), 1, "0");
           WriteFileOrDie(site + "/site.ref", changed);
         },
         {"hp_merge: entry 0 (index.html): is_compressed 1, but site.ref:1 gives 0"}},
        {{"ARecordAdded"},
         [](const std::string& site) {
           WriteFileOrDie(site + "/site.ref",
                          SiteList() + "new.htm index.html.gz 1 1 new.c new_htm\n");
         },
         {"hp_merge: record new.htm (site.ref:6) is missing from the image"}},
        {{"ARecordTakenOut"},
         [](const std::string& site) {
           std::string changed = SiteList();
           // The blank in the search text keeps it from matching "setup.htm.gz".
           size_t start = changed.find("setup.htm ");
           // The 1 added takes the line's end out with it, so no empty line stays behind. The
           // records after it move up a line, yet only entry 2 is reported: entries are not
           // matched to records by their place.
           changed.erase(start, changed.find('\n', start) + 1 - start);
           WriteFileOrDie(site + "/site.ref", changed);
         },
         {"hp_merge: entry 2 (setup.htm): is no record of site.ref"}},
    }),
    CaseTitle<ReadBackCase>);

// Verifies against the directory twice, first from inside the site with nothing changed since
// pagepak ran, then from above it with one copy altered. The second run's messages carry the
// site's path.
TEST_F(PageimgVerifyTest, ReadBackAgainstTheDirectoryFindsAChangedCopy) {
  MakeSiteImages("site");
  // Two copies of one page: two entries of one name, each read back against
  // its own copy.  pagepak flags each 1 1, and a browser takes the Brotli
  // one for gzip.
  const std::string kBrotliNoGzip =
      "is_compressed 1 and be_decompressed 1 send it with Content-Encoding: gzip, but it is no "
      "gzip stream\n";
  // Must be there before pagepak runs, to be packed as a sixth entry. Its name sorts before
  // index.html.gz, so it becomes entry 0 and the gzip copy entry 1.
  Write("site/index.html.br", "brotli bytes");
  ASSERT_EQ(Pagepak("site").exit_status, 0);
  RunResult run = Pageimg({"verify", "pagepak_head.tmp", "pagepak_body.tmp", "--dir", "."}, "site");
  EXPECT_EQ(
      run.output,
      ConsoleText("pagepak_head.tmp: entry 0 (index.html): warning: " + kBrotliNoGzip +
                  "pagepak_head.tmp: entry 1 (index.html): warning: entry 0 has the same name\n"
                  "pagepak_head.tmp: 6 entries, 0 errors, 2 warnings\n"));
  EXPECT_EQ(run.exit_status, 0);

  std::string copy = Read("site/status.js.gz");
  // With only the last byte changed, a comparison that stopped short of the end would miss it.
  copy[copy.size() - 1] = static_cast<char>(copy[copy.size() - 1] ^ 0x40);
  Write("site/status.js.gz", copy);
  run = Pageimg({"verify", "site/pagepak_head.tmp", "site/pagepak_body.tmp", "--dir", "site"});
  // The warning about the repeated name of entry 1 comes after the error of entry 4: such warnings
  // follow the other findings and do not stand in entry order.
  EXPECT_EQ(
      run.output,
      ConsoleText(
          "site/pagepak_head.tmp: entry 0 (index.html): warning: " + kBrotliNoGzip +
          "site/pagepak_head.tmp: entry 4 (status.js): differs from site/status.js.gz from byte " +
          std::to_string(copy.size() - 1) +
          " on\n"
          "site/pagepak_head.tmp: entry 1 (index.html): warning: entry 0 has the same name\n"
          "site/pagepak_head.tmp: 6 entries, 1 error, 2 warnings\n"));
  EXPECT_EQ(run.exit_status, 1);
}

// A 4 GiB image that takes 4 KB of disk: a preamble whose header_size covers
// the file, zeros after it, 134 million entries of nothing.  Every entry is
// wrong, and the walk stops after the first 100 errors instead of reading
// them all.
TEST_F(PageimgVerifyTest, ASparseImageOfGarbageStopsAfter100Errors) {
  // The largest table a 32-bit header_size can give: 41 + 32 * 134217726 is 4294967273, and one
  // entry more would pass 4294967295 and wrap around.
  const uint32_t header_size = 41 + 32 * 134217726u;
  Write("image", Preamble(header_size, 0));
  // Lengthens the file with zeros up to the end of the table. Nothing is left for content, and
  // every entry reads as an empty name with size, offset and flags 0.
  ASSERT_EQ(truncate(Path("image").c_str(), header_size), 0);
  // Checked before the program runs, for without holes the file would take its 4 GiB on the disk.
  if (!OccupiesAtMost(Path("image"), kSafetyFileSizeLimit))
    GTEST_SKIP() << "the file system here keeps no sparse files";
  const std::string past_the_end =
      "its 0 bytes at offset 0 and their NUL run past the image's end (0 bytes of content)";
  // Entry 0 has two errors and not three, since offset 0 is right for the first entry.
  std::string expected =
      "image: entry 0 (): name is empty\nimage: entry 0 (): " + past_the_end + "\n";
  unsigned long errors = 2;
  // Each later entry adds three errors. An empty file still takes one byte for its NUL, so the
  // entries before entry n should end at n. After entry 32 the count is 2 + 32 * 3 = 98, and entry
  // 33 gives only its first two lines.
  for (int index = 1; errors < 100; ++index) {
    const std::string entry = "image: entry " + std::to_string(index) + " (): ";
    const std::string lines[] = {
        entry + "name is empty\n",
        entry + "offset 0, but the entries before it end at " + std::to_string(index) + "\n",
        entry + past_the_end + "\n"};
    for (size_t i = 0; i < 3 && errors < 100; ++i, ++errors)
      expected += lines[i];
  }
  // Entries 0 to 33 make the 34. The line that says the walk stopped is not counted as an error.
  expected += "image: stopped after 100 errors\nimage: 34 entries, 100 errors, 0 warnings\n";
  RunResult run = Pageimg({"verify", "image"});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.output, ConsoleText(expected));
  EXPECT_EQ(run.exit_status, 1);

  run = Pageimg({"verify", "image", "--json"});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 1);
  nlohmann::json document = nlohmann::json::parse(run.output);
  EXPECT_EQ(document["errors"], 100);
  // The 100 errors and, last, at index 100, the notice of the stop, which the count of errors
  // leaves out.
  ASSERT_EQ(document["problems"].size(), 101u);
  EXPECT_EQ(document["problems"][100]["message"], "stopped after 100 errors");
}

// An image or body that cannot be opened is named with its path, and why,
// by every command that reads an image.
struct UnopenedCase : TableCase {
  std::vector<std::string> files;  // the operands after the command
  // What follows "pageimg: cannot open ": the part the file was to play, its path as given, and
  // the reason.
  std::string message;
};

class PageimgUnopenedTest : public PageimgTest,
                            public ::testing::WithParamInterface<UnopenedCase> {};

// Gives each command the same operands and expects one line, the same from all three, and exit
// status 2, which keeps a file that cannot be opened apart from an image with errors (1).
TEST_P(PageimgUnopenedTest, NamesTheFileThatFailedAndWhy) {
  const UnopenedCase& test_case = GetParam();
  // The skip hangs on the case's title, so the two must be renamed together.
  if (RunsWindowsBuilds() && test_case.title == "BodyADevice")
    GTEST_SKIP() << "a Windows program has no /dev/zero";
  // A sound image, so that in the body cases nothing but the second operand can be at fault.
  Write("image", Image(kPages));
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0777), 0);
  for (const char* command : {"list", "verify", "extract"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {command};
    args.insert(args.end(), test_case.files.begin(), test_case.files.end());
    RunResult run = Pageimg(args);
    EXPECT_EQ(run.output, ConsoleText("pageimg: cannot open " + test_case.message + "\n"));
    EXPECT_EQ(run.exit_status, 2);
  }
}

// /dev/zero can be opened but has no end to read to, so it has to be turned away for its kind.
INSTANTIATE_TEST_SUITE_P(
    Inputs, PageimgUnopenedTest,
    ::testing::Values(
        UnopenedCase{{"ImageMissing"}, {"missing"}, "image missing: No such file or directory"},
        UnopenedCase{{"ImageADirectory"}, {"dir"}, "image dir: not a regular file"},
        UnopenedCase{
            "BodyMissing", {"image", "missing"}, "body missing: No such file or directory"},
        UnopenedCase{{"BodyADirectory"}, {"image", "dir"}, "body dir: not a regular file"},
        UnopenedCase{
            {"BodyADevice"}, {"image", "/dev/zero"}, "body /dev/zero: not a regular file"}),
    CaseTitle<UnopenedCase>);

// Would fail if verify asked for write access to an image it only reads.
TEST_F(PageimgVerifyTest, AReadOnlyImageIsReadAsItIs) {
  Write("image", Image(kPages));
  ASSERT_EQ(chmod(Path("image").c_str(), 0444), 0);
  RunOptions unprivileged;
  // Root may write to a file of mode 0444 all the same, so a run with root's rights would prove
  // nothing.
  unprivileged.unprivileged = true;
  RunResult run = Pageimg({"verify", "image"}, "", unprivileged);
  EXPECT_EQ(run.output, ConsoleText("image: 3 entries, 0 errors, 0 warnings\n"));
  EXPECT_EQ(run.exit_status, 0);
}

}  // namespace
