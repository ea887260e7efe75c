// pageimg compress, run as built: every copy read back by the system's gzip,
// byte for byte; a second run that touches nothing; the failures that leave no
// partial copy; a directory's whole tree and what it leaves out; links at a
// copy's name; --best; and the copies going through pagepak and tool.
#include <stdio.h>
#include <sys/stat.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

// The column widths are those of the row format in ExpectedReport: 10, 10, 7 and 9 characters with
// two spaces between. A change to one needs the same change to the other.
const char kHeading[] = "      size   copy_size    ratio  copy       page\n";

// The record of what the copies were made from, beside them.
const char kRecord[] = ".pageimg-made-from.json";

// The gzip header of a copy with no name, no comment and no time.
const std::string kFixedHeader("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8);

// Where a problem line is printed.
enum ProblemPlace {
  kInTable,      // a page's, in its place
  kBeforeTable,  // of a directory's walk
  kBelowTable,   // of a record, when every page is done
};

// What the report must say of one page, or a problem line.
struct ReportLine {
  std::string page;  // the page as named; empty for a problem line
  std::string copy;  // where its copy lies
  bool written;
  std::string problem;  // the whole line, when page is empty
  ProblemPlace place;
};

ReportLine Written(const std::string& page, const std::string& copy = "") {
  return {page, copy.empty() ? page + ".gz" : copy, true, "", kInTable};
}

ReportLine Unchanged(const std::string& page) {
  return {page, page + ".gz", false, "", kInTable};
}

ReportLine Problem(const std::string& line) {
  return {"", "", false, line, kInTable};
}

ReportLine WalkProblem(const std::string& line) {
  return {"", "", false, line, kBeforeTable};
}

ReportLine RecordProblem(const std::string& line) {
  return {"", "", false, line, kBelowTable};
}

std::string Ratio(size_t size, size_t copy_size) {
  // An empty page has no ratio, and the division below would have a zero divisor. The totals line
  // gets the same dash when the pages hold no bytes at all.
  if (size == 0)
    return "-";
  char text[32];
  // One decimal, as a share of the page's size: a copy of 250 bytes for a page of 1000 gives
  // 25.0%, and a copy that grew gives more than 100%.
  snprintf(text, sizeof text, "%.1f%%",
           100.0 * static_cast<double>(copy_size) / static_cast<double>(size));
  return text;
}

class PageimgCompressTest : public PageimgTest {
 protected:
  void SetUp() override {
    // The base class goes first even when the test is then skipped, because googletest runs
    // TearDown after a skip in SetUp too. The skip keeps the test body from running.
    PageimgTest::SetUp();
    if (RunsWindowsBuilds())
      GTEST_SKIP() << "the Windows build has no compress: libdeflate has no MinGW-w64 package";
  }

  // The report compress prints for lines, with the sizes of the pages and
  // copies as they lie in dir now, and left_out files left out (named when
  // given, as -v names them).
  std::string ExpectedReport(const std::vector<ReportLine>& lines, const std::string& dir = "",
                             size_t left_out = 0, const std::vector<std::string>& named = {}) {
    const std::string prefix = dir.empty() ? "" : dir + "/";
    std::string text;
    for (const ReportLine& line : lines) {
      if (line.place == kBeforeTable)
        text += line.problem + "\n";
    }
    text += kHeading;
    size_t pages = 0;
    size_t size = 0;
    size_t copy_size = 0;
    unsigned long written = 0;
    unsigned long failed = 0;
    for (const ReportLine& line : lines) {
      if (line.place != kInTable)
        continue;
      ++pages;
      if (line.page.empty()) {
        text += line.problem + "\n";
        ++failed;
        continue;
      }
      const size_t page_size = Read(prefix + line.page).size();
      const size_t copy_length = Read(prefix + line.copy).size();
      char row[512];
      snprintf(row, sizeof row, "%10zu  %10zu  %7s  %-9s  %s%s\n", page_size, copy_length,
               Ratio(page_size, copy_length).c_str(), line.written ? "written" : "unchanged",
               line.page.c_str(), copy_length < page_size ? "" : " (copy not smaller)");
      text += row;
      size += page_size;
      copy_size += copy_length;
      written += line.written;
    }
    for (const ReportLine& line : lines) {
      if (line.place == kBelowTable)
        text += line.problem + "\n";
    }
    for (const std::string& line : named)
      text += "left out: " + line + "\n";
    char totals[256];
    snprintf(totals, sizeof totals,
             "%s, %s, copies %s (%s): %lu written, %lu unchanged, %lu failed, %zu left out\n",
             Counted(pages, "page", "pages").c_str(), Counted(size, "byte", "bytes").c_str(),
             Counted(copy_size, "byte", "bytes").c_str(), Ratio(size, copy_size).c_str(), written,
             pages - written - failed, failed, left_out);
    return text + totals;
  }

  // What the system's gzip makes of the copy at name; the test fails when it
  // finds the copy broken.
  std::string Gunzip(const std::string& name) {
    // The path reaches the shell as $0, outside the script's text, so no character in it needs
    // escaping. The result joins standard output and standard error, so a message from gzip would
    // also spoil the caller's comparison with the page.
    RunResult gzip = RunProgram("/bin/sh", {"-c", "exec gzip -dc \"$0\"", Path(name)}, dir_);
    // The output is cut to 200 bytes because a broken copy may still yield a long run of page
    // bytes before gzip gives up.
    EXPECT_EQ(gzip.exit_status, 0) << name << ": " << gzip.output.substr(0, 200);
    return gzip.output;
  }

  // A copy of the example site with its plain pages and list only.
  void CopyPlainSite(const std::string& dir) {
    // Drops every name with .gz anywhere in it, not just at the end. What stays is the five pages
    // and the list, which is why a first run over this copy reports one file left out.
    for (const auto& file : ReadTree(EXAMPLE_SITE_DIR)) {
      if (file.first.find(".gz") == std::string::npos)
        WriteIn(dir, file.first, file.second);
    }
  }
};

// ReadTree gives regular files only, so links, pipes and empty directories never show up in these
// sets. A test that cares about a link must look at it in another way.
std::set<std::string> NamesIn(const std::map<std::string, std::string>& tree) {
  std::set<std::string> names;
  for (const auto& file : tree)
    names.insert(file.first);
  return names;
}

struct PageKindCase : TableCase {
  std::string name;
  std::string content;
  // Whether the copy must be strictly smaller than the page. A gzip file has at least 18 bytes of
  // header and trailer, so an empty or one-byte page can't have a smaller one.
  bool smaller;
};

class KindOfPage : public PageimgCompressTest,
                   public ::testing::WithParamInterface<PageKindCase> {};

TEST_P(KindOfPage, GetsACopyGzipReadsBack) {
  const PageKindCase& test_case = GetParam();
  const std::string copy = test_case.name + ".gz";
  Write(test_case.name, test_case.content);
  RunResult run = Pageimg({"compress", test_case.name});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, ExpectedReport({Written(test_case.name)}));
  EXPECT_TRUE(Gunzip(copy) == test_case.content);
  const std::string bytes = Read(copy);
  EXPECT_EQ(bytes.substr(0, 8), kFixedHeader);
  EXPECT_EQ(bytes.size() < test_case.content.size(), test_case.smaller);
  // The page, its copy and the record of what the copy was made from, and no
  // temporary beside them.
  EXPECT_EQ(NamesIn(ReadTree(dir_)), (std::set<std::string>{test_case.name, copy, kRecord}));
}

INSTANTIATE_TEST_SUITE_P(PageimgCompress, KindOfPage,
                         ::testing::ValuesIn(std::vector<PageKindCase>{
                             {{"Empty"}, "empty.htm", "", false},
                             {{"OneByte"}, "one.css", "x", false},
                             {{"Noise"}, "noise.png", Incompressible(65536), false},
                             {{"OneByteRepeated"}, "same.html", std::string(200000, 'a'), true},
                             {{"APatternOf1MiB"}, "big.js", Pattern(1 << 20), true},
                         }),
                         CaseTitle<PageKindCase>);

TEST_F(PageimgCompressTest, ASecondRunGivesTheSameBytesAndTouchesNoCopy) {
  CopyPlainSite("site");
  const std::vector<std::string> pages = {"index.html", "logo.png", "setup.htm", "status.js",
                                          "style.css"};
  RunResult first = Pageimg({"compress", "."}, "site");
  EXPECT_EQ(first.exit_status, 0);
  std::vector<ReportLine> lines;
  for (const std::string& page : pages)
    lines.push_back(Written(page));
  // The list is left out, and on later runs the copies beside their pages and
  // the record of what they were made from.
  EXPECT_EQ(first.output, ExpectedReport(lines, "site", 1));
  const std::map<std::string, std::string> made = ReadTree(Path("site"));
  std::map<std::string, FileStamp> stamps;
  for (const std::string& page : pages)
    stamps[page] = StampOf(Path("site/") + page + ".gz");

  RunResult second = Pageimg({"compress", "."}, "site");
  EXPECT_EQ(second.exit_status, 0);
  lines.clear();
  for (const std::string& page : pages)
    lines.push_back(Unchanged(page));
  EXPECT_EQ(second.output, ExpectedReport(lines, "site", 7));
  EXPECT_EQ(ReadTree(Path("site")), made);
  for (const std::string& page : pages)
    EXPECT_TRUE(StampOf(Path("site/") + page + ".gz") == stamps[page]) << page;

  // A page that changes gets its copy rewritten, and only that one.
  const std::string restyled = Read("site/style.css") + "p { margin: 0 }\n";
  Write("site/style.css", restyled);
  RunResult third = Pageimg({"compress", "."}, "site");
  EXPECT_EQ(third.exit_status, 0);
  lines.back() = Written("style.css");
  EXPECT_EQ(third.output, ExpectedReport(lines, "site", 7));
  EXPECT_TRUE(Gunzip("site/style.css.gz") == restyled);
  EXPECT_FALSE(StampOf(Path("site/style.css.gz")) == stamps["style.css"]);
  for (size_t i = 0; i + 1 < pages.size(); ++i)
    EXPECT_TRUE(StampOf(Path("site/") + pages[i] + ".gz") == stamps[pages[i]]) << pages[i];
}

// A rerun over a site of three pages that a first run gave their copies.
// Each copy is then swapped for another sound copy of its page, its bytes
// stored (StoredGzip), and the record made to describe it: a copy that still
// holds those bytes after the second run was kept on the record's word, not
// made again.  Between the runs, the case changes the site, the copies or the
// record.
struct RerunCase : TableCase {
  std::vector<std::string> second_options;  // of the second run, before "site"
  // Pages whose swapped copy holds the stored copy of other bytes, which the
  // record describes all the same, as a hostile one may.
  std::map<std::string, std::string> copy_of_other_bytes;
  std::map<std::string, std::string> written;  // files written once the copies are swapped
  bool record_removed;
  std::set<std::string> made_again;  // the pages whose copies the second run makes
};

const std::vector<std::string> kRerunPages = {"a.htm", "b.css", "c/d.js"};

class Rerun : public PageimgCompressTest, public ::testing::WithParamInterface<RerunCase> {};

TEST_P(Rerun, MakesAgainOnlyTheCopiesTheRecordDoesNotShowCurrent) {
  const RerunCase& test_case = GetParam();
  ASSERT_TRUE(MakeEntry(dir_, {"site", "", kDirectory}));
  ASSERT_TRUE(MakeEntry(dir_, {"site/c", "", kDirectory}));
  for (size_t i = 0; i < kRerunPages.size(); ++i)
    Write("site/" + kRerunPages[i], Pattern(3000 + 100 * i, static_cast<unsigned>(i)));
  ASSERT_EQ(Pageimg({"compress", "site"}).exit_status, 0);
  nlohmann::json record = nlohmann::json::parse(Read(std::string("site/") + kRecord));
  for (const std::string& page : kRerunPages) {
    const auto other = test_case.copy_of_other_bytes.find(page);
    const std::string swapped = StoredGzip(
        other == test_case.copy_of_other_bytes.end() ? Read("site/" + page) : other->second);
    ASSERT_NE(swapped, Read("site/" + page + ".gz"));
    Write("site/" + page + ".gz", swapped);
    record["made_from"][page + ".gz"]["made"] = RecordDigest(swapped);
  }
  Write(std::string("site/") + kRecord, record.dump(2));
  for (const auto& file : test_case.written)
    Write(file.first, file.second);
  if (test_case.record_removed) {
    ASSERT_EQ(unlink(Path(std::string("site/") + kRecord).c_str()), 0);
  }
  std::map<std::string, std::string> swapped_copies;
  for (const std::string& page : kRerunPages)
    swapped_copies[page] = Read("site/" + page + ".gz");

  std::vector<std::string> args = {"compress"};
  args.insert(args.end(), test_case.second_options.begin(), test_case.second_options.end());
  args.push_back("site");
  RunResult second = Pageimg(args);
  EXPECT_EQ(second.exit_status, 0);
  std::vector<ReportLine> lines;
  for (const std::string& page : kRerunPages) {
    if (test_case.made_again.count(page) > 0) {
      lines.push_back(Written("site/" + page));
      EXPECT_TRUE(Gunzip("site/" + page + ".gz") == Read("site/" + page)) << page;
      EXPECT_EQ(Read("site/" + page + ".gz").substr(0, 8), kFixedHeader) << page;
    } else {
      lines.push_back(Unchanged("site/" + page));
      EXPECT_TRUE(Read("site/" + page + ".gz") == swapped_copies[page]) << page;
    }
  }
  // The copies, and the record when there is one.
  EXPECT_EQ(second.output, ExpectedReport(lines, "", 3 + !test_case.record_removed));
  // The record now describes every copy as it lies.
  record = nlohmann::json::parse(Read(std::string("site/") + kRecord));
  EXPECT_EQ(record["made_from"].size(), kRerunPages.size());
  for (const std::string& page : kRerunPages) {
    const nlohmann::json& entry = record["made_from"][page + ".gz"];
    EXPECT_EQ(entry["from"], RecordDigest(Read("site/" + page))) << page;
    EXPECT_EQ(entry["made"], RecordDigest(Read("site/" + page + ".gz"))) << page;
  }
}

const std::set<std::string> kEveryRerunPage(kRerunPages.begin(), kRerunPages.end());
const std::string kRerunRecord = std::string("site/") + kRecord;

INSTANTIATE_TEST_SUITE_P(
    PageimgCompress, Rerun,
    ::testing::ValuesIn(std::vector<RerunCase>{
        {{"NothingChanged"}, {}, {}, {}, false, {}},
        {{"OnePageEdited"}, {}, {}, {{"site/c/d.js", "var edited;"}}, false, {"c/d.js"}},
        {{"AnotherLevel"}, {"--level", "6"}, {}, {}, false, kEveryRerunPage},
        {{"TheBestCopies"}, {"--best", "--iterations", "1"}, {}, {}, false, kEveryRerunPage},
        {{"ACopyChangedBehindTheRecord"},
         {},
         {},
         {{"site/b.css.gz", StoredGzip("another page")}},
         false,
         {"b.css"}},
        {{"TheRecordRemoved"}, {}, {}, {}, true, kEveryRerunPage},
        {{"TheRecordCutShort"},
         {},
         {},
         {{kRerunRecord, "{\"made_from\": {\"a.htm.gz\": {\"from\": \""}},
         false,
         kEveryRerunPage},
        {{"TheRecordNoJson"},
         {},
         {},
         {{kRerunRecord, "\xff\xfe\x00garbage"}},
         false,
         kEveryRerunPage},
        {{"TheRecordNestedAMillionDeep"},
         {},
         {},
         {{kRerunRecord, "{\"made_from\": " + std::string(1000000, '[')}},
         false,
         kEveryRerunPage},
        {{"EntriesOfOtherTypes"},
         {},
         {},
         {{kRerunRecord,
           "{\"made_from\": {\"a.htm.gz\": {\"from\": 1, \"how\": [], \"made\": null, "
           "\"by\": {}}, \"b.css.gz\": [\"from\"], \"c/d.js.gz\": \"x\"}}"}},
         false,
         kEveryRerunPage},
        // A record that vouches for a copy of other bytes, a sound gzip
        // stream whose digest it holds, keeps no such copy.
        {{"ARecordVouchingForACopyOfOtherBytes"},
         {},
         {{"a.htm", "<script>stolen()</script>"}},
         {},
         false,
         {"a.htm"}},
    }),
    CaseTitle<RerunCase>);

struct FailureCase : TableCase {
  std::vector<DirEntry> files;
  const char* read_only_dir;  // made read-only once the files are laid out, or ""
  std::vector<std::string> args;
  bool unprivileged;         // so that the modes count when the tests run as root
  uint64_t file_size_limit;  // as on a full disk, or 0
  int exit_status;
  std::vector<ReportLine> report;  // empty for a usage error
  std::string usage_error;
  std::set<std::string> left;  // every file afterwards
};

class Failure : public PageimgCompressTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failure, IsReportedAndLeavesNoPartialCopy) {
  const FailureCase& test_case = GetParam();
  // Entries are made in the order given, so a directory has to stand before the files in it, as x
  // does before x/a.htm.
  for (const DirEntry& entry : test_case.files)
    ASSERT_TRUE(MakeEntry(dir_, entry));
  // Done after the layout, since the files of the case could not be put into a directory that is
  // already read-only.
  if (*test_case.read_only_dir != '\0') {
    ASSERT_EQ(chmod(Path(test_case.read_only_dir).c_str(), 0555), 0);
  }
  RunOptions options;
  options.unprivileged = test_case.unprivileged;
  options.file_size_limit = test_case.file_size_limit;
  RunResult run = Pageimg(test_case.args, "", options);
  EXPECT_EQ(run.exit_status, test_case.exit_status);
  // With an empty report the run must print the usage error and nothing else, not even the table's
  // heading or totals.
  if (test_case.report.empty()) {
    EXPECT_EQ(run.output, test_case.usage_error);
  } else {
    EXPECT_EQ(run.output, ExpectedReport(test_case.report));
  }
  // An exact set, so a temporary left behind fails the test just as a missing file does. It
  // compares names only, not bytes.
  EXPECT_EQ(NamesIn(ReadTree(dir_)), test_case.left);
  // One failed page must not spoil the others: each page reported as written in the same run still
  // needs a copy that reads back.
  for (const ReportLine& line : test_case.report) {
    if (!line.page.empty()) {
      EXPECT_TRUE(Gunzip(line.copy) == Read(line.page)) << line.copy;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    PageimgCompress, Failure,
    ::testing::ValuesIn(std::vector<FailureCase>{
        {{"AnUnreadablePage"},
         {{"a.htm", "page a"}, {"b.htm", "page b", kRegularFile, 0}},
         "",
         {"compress", "."},
         true,
         0,
         1,
         {Written("a.htm"), Problem("b.htm: cannot be read: Permission denied")},
         "",
         {"a.htm", "a.htm.gz", "b.htm", kRecord}},
        {{"AReadOnlyDestination"},
         {{"a.htm", "page a"}, {"out", "", kDirectory}},
         "out",
         {"compress", "-C", "out", "a.htm"},
         true,
         0,
         1,
         {Problem("out/a.htm.gz: cannot be written: Permission denied")},
         "",
         {"a.htm"}},
        {{"ACopyCutShortByAFullDisk"},
         {{"a.htm", "page a"}, {"noise.png", Incompressible(65536)}},
         "",
         {"compress", "."},
         false,
         4096,
         1,
         {Written("a.htm"), Problem("noise.png.gz: cannot be written: File too large")},
         "",
         {"a.htm", "a.htm.gz", "noise.png", kRecord}},
        {{"AReadOnlyCopyWhoseBytesChange"},
         {{"a.htm", "page a"}, {"a.htm.gz", "stale", kRegularFile, 0444}},
         "",
         {"compress", "a.htm"},
         true,
         0,
         1,
         {Problem("a.htm.gz: cannot be written: Permission denied")},
         "",
         {"a.htm", "a.htm.gz"}},
        {{"ACopyThatIsAPageOfTheRun"},
         {{"a.htm", "page a"}, {"a.htm.gz", "a page too"}},
         "",
         {"compress", "a.htm", "a.htm.gz"},
         false,
         0,
         1,
         {Problem("a.htm: not compressed: its copy a.htm.gz is a page of this run"),
          Written("a.htm.gz")},
         "",
         {"a.htm", "a.htm.gz", "a.htm.gz.gz", kRecord}},
        {{"TwoPagesWithOneCopy"},
         {{"x", "", kDirectory}, {"y", "", kDirectory}, {"x/a.htm", "x"}, {"y/a.htm", "y"}},
         "",
         {"compress", "-C", "out", "x/a.htm", "y/a.htm"},
         false,
         0,
         1,
         {Written("x/a.htm", "out/a.htm.gz"),
          Problem("y/a.htm: not compressed: its copy out/a.htm.gz is another page's copy too")},
         "",
         {"x/a.htm", "y/a.htm", "out/a.htm.gz", "out/.pageimg-made-from.json"}},
        {{"APageNamedTwice"},
         {{"a.htm", "page a"}},
         "",
         {"compress", "a.htm", ".", "./a.htm"},
         false,
         0,
         0,
         {Written("a.htm")},
         "",
         {"a.htm", "a.htm.gz", kRecord}},
        // Once "cannot be read: Invalid argument", where ref said "not a
        // regular file".
        {{"APipeOrADeviceNamedByItself"},
         {{"fifo", "", kNamedPipe}},
         "",
         {"compress", "-C", "out", "fifo", "/dev/null"},
         false,
         0,
         1,
         {Problem("fifo: cannot be read: not a regular file"),
          Problem("/dev/null: cannot be read: not a regular file")},
         "",
         {}},
        {{"APageThatDoesNotExist"},
         {{"a.htm", "page a"}},
         "",
         {"compress", "a.htm", "gone.htm"},
         false,
         0,
         2,
         {},
         "pageimg: cannot open page or directory gone.htm: No such file or directory\n",
         {"a.htm"}},
        {{"ALevelOutOfRange"},
         {{"a.htm", "page a"}},
         "",
         {"compress", "--level", "0", "a.htm"},
         false,
         0,
         2,
         {},
         "--level: Value 0 not in range 1 to 12\nRun with --help for more information.\n",
         {"a.htm"}},
        {{"IterationsWithoutBest"},
         {{"a.htm", "page a"}},
         "",
         {"compress", "--iterations", "3", "a.htm"},
         false,
         0,
         2,
         {},
         "--iterations requires --best\nRun with --help for more information.\n",
         {"a.htm"}},
        {{"BestWithALevel"},
         {{"a.htm", "page a"}},
         "",
         {"compress", "--best", "--level", "3", "a.htm"},
         false,
         0,
         2,
         {},
         "--level excludes --best\nRun with --help for more information.\n",
         {"a.htm"}},
        {{"NoPageNamed"},
         {},
         "",
         {"compress"},
         false,
         0,
         2,
         {},
         "FILE|DIR is required\nRun with --help for more information.\n",
         {}},
    }),
    CaseTitle<FailureCase>);

// A run over a laid-out scratch directory, and all it must leave.
struct RunCase : TableCase {
  // A directory must stand before what lies in it.
  std::vector<DirEntry> files;  // laid out in order in the scratch directory
  std::vector<std::string> args;
  int exit_status;
  std::vector<ReportLine> report;
  size_t left_out;
  // Empty for a run without -v, even when left_out is not 0, because the report then gives just
  // the number.
  std::vector<std::string> named;           // the files -v names, with their reasons
  // Links and pipes made for the case are not listed here, as they are not regular files.
  std::set<std::string> left;               // every regular file afterwards
  std::map<std::string, std::string> kept;  // files that must still hold these bytes
};

// Must be defined before kTreeCases, which copies it while the program's globals are being set up,
// in the order they are written in this file. It names index_html.c, and that makes the C file one
// of the tools' own in the first case.
const std::string kSiteRef = "index.html index.html.gz 1 1 index_html.c index_html\n";

// A site whose tree goes on past the longest path the system takes (4,096
// bytes): directories of 250-byte names, each in the one before, the 17th
// and the page it holds beyond that length.  Once left out as "not a
// regular file", the run said to be fine.
RunCase PastTheLongestPath() {
  RunCase past = {{"APagePastTheLongestPath"},
                  {{"site", "", kDirectory}, {"site/a.htm", "a"}},
                  {"compress", "site"},
                  1,
                  {},
                  0,
                  {},
                  {"site/a.htm", "site/a.htm.gz", "site/.pageimg-made-from.json"},
                  {}};
  std::string path = "site";
  for (int level = 1; level <= 17; ++level) {
    path += "/" + std::string(250, 'd');
    past.files.push_back({path, "", kDirectory});
  }
  past.files.push_back({path + "/deep.htm", "deep"});
  past.report = {WalkProblem(path + ": cannot be read: File name too long"), Written("site/a.htm")};
  return past;
}

const RunCase kTreeCases[] = {
    // Today's compress took only the pagepak types of the directory itself.
    {{"EveryRegularFileOfTheTreeInByteOrderAndWhatIsLeftOutNamed"},
     {{"index.html", "<html>index</html>"},
      {"index.html.gz", "an old copy"},
      {"css", "", kDirectory},
      {"css/site.css", "p { margin: 0 }"},
      {"a.html", "a page"},
      {"a", "", kDirectory},
      {"a/b.js", "var b;"},
      {"readme.txt", "not a pagepak type, a page all the same"},
      {"Makefile", "all:"},
      {"old.html.gz", "a copy without its page"},
      {"site.ref", kSiteRef},
      {"index_html.c", "a C file the list names"},
      {"hp_merge", "the tool's image"},
      {"pagepak_log.log", "pagepak's log"},
      {"x.htm.Ab12Cd.partial", "a temporary"},
      {".hidden", "h"},
      {".git", "", kDirectory},
      {".git/config", "c"},
      {"fifo", "", kNamedPipe}},
     {"compress", "-v", "."},
     0,
     {Written("Makefile"), Written("a.html"), Written("a/b.js"), Written("css/site.css"),
      Written("index.html"), Written("readme.txt")},
     10,
     {".git/ (hidden)", ".hidden (hidden)", "fifo (not a regular file)",
      "hp_merge (one of the tools' own files)", "index.html.gz (a copy beside its page)",
      "index_html.c (one of the tools' own files)", "old.html.gz (a copy, without its page)",
      "pagepak_log.log (one of the tools' own files)", "site.ref (one of the tools' own files)",
      "x.htm.Ab12Cd.partial (one of the tools' own files)"},
     {"Makefile",      "Makefile.gz",     "a.html",
      "a.html.gz",     "a/b.js",          "a/b.js.gz",
      "css/site.css",  "css/site.css.gz", "index.html",
      "index.html.gz", "readme.txt",      "readme.txt.gz",
      "old.html.gz",   "site.ref",        "index_html.c",
      "hp_merge",      "pagepak_log.log", "x.htm.Ab12Cd.partial",
      ".hidden",       ".git/config",     kRecord},
     {{"old.html.gz", "a copy without its page"}, {"hp_merge", "the tool's image"}}},
    {{"HiddenNamesTakenWithHidden"},
     {{".htaccess", "deny"}, {"page.html", "p"}},
     {"compress", "--hidden", "."},
     0,
     {Written(".htaccess"), Written("page.html")},
     0,
     {},
     {".htaccess", ".htaccess.gz", "page.html", "page.html.gz", kRecord},
     {}},
    // Today's compress dropped the directory: css/site.css gave out/site.css.gz.
    {{"MinusCKeepsThePathsBelowADirectory"},
     {{"site", "", kDirectory},
      {"site/css", "", kDirectory},
      {"site/css/site.css", "p {}"},
      {"site/index.html", "i"}},
     {"compress", "-C", "out", "site"},
     0,
     {Written("site/css/site.css", "out/css/site.css.gz"),
      Written("site/index.html", "out/index.html.gz")},
     0,
     {},
     {"site/css/site.css", "site/index.html", "out/css/site.css.gz", "out/index.html.gz",
      "out/.pageimg-made-from.json"},
     {}},
    // A copies' directory whose name ends right before the page's path.
    {{"MinusCDotKeepsAOneLetterDirectory"},
     {{"site", "", kDirectory}, {"site/c", "", kDirectory}, {"site/c/x.css", "x {}"}},
     {"compress", "-C", ".", "site"},
     0,
     {Written("site/c/x.css", "c/x.css.gz")},
     0,
     {},
     {"site/c/x.css", "c/x.css.gz", kRecord},
     {}},
    {{"MinusCTakesANamedPageByItsName"},
     {{"css", "", kDirectory}, {"css/site.css", "p {}"}},
     {"compress", "-C", "out", "css/site.css"},
     0,
     {Written("css/site.css", "out/site.css.gz")},
     0,
     {},
     {"css/site.css", "out/site.css.gz", "out/.pageimg-made-from.json"},
     {}},
    {{"ALinkThatLeavesTheTreeIsAProblem"},
     {{"site", "", kDirectory},
      {"site/page.html", "p"},
      {"site/out", "/etc/hostname", kSymbolicLink},
      {"site/same.html", "page.html", kSymbolicLink}},
     {"compress", "site"},
     1,
     {WalkProblem("site/out: cannot be read: a link that leaves site"), Written("site/page.html")},
     0,
     {},
     {"site/page.html", "site/page.html.gz", "site/.pageimg-made-from.json"},
     {}},
    // Today's compress wrote through each of these links into the file it
    // points to, or refused a copy whose link ends at another page.
    {{"ACopysNameLinkedOutsideIsReplacedNotWrittenThrough"},
     {{"outside", "", kDirectory},
      {"outside/secret", "secret"},
      {"site", "", kDirectory},
      {"site/a.htm", "page a"},
      {"site/a.htm.gz", "../outside/secret", kSymbolicLink}},
     {"compress", "site/a.htm"},
     0,
     {Written("site/a.htm")},
     0,
     {},
     {"outside/secret", "site/a.htm", "site/a.htm.gz", "site/.pageimg-made-from.json"},
     {{"outside/secret", "secret"}}},
    {{"ACopysNameLinkedToAnotherPageIsReplaced"},
     {{"a.htm", "page a"}, {"b.htm", "page b"}, {"a.htm.gz", "b.htm", kSymbolicLink}},
     {"compress", "."},
     0,
     {Written("a.htm"), Written("b.htm")},
     1,
     {},
     {"a.htm", "a.htm.gz", "b.htm", "b.htm.gz", kRecord},
     {{"b.htm", "page b"}}},
    {{"UnderMinusCALinkAtTheCopysNameIsReplaced"},
     {{"outside", "", kDirectory},
      {"outside/secret", "secret"},
      {"out", "", kDirectory},
      {"a.htm", "page a"},
      {"out/a.htm.gz", "../outside/secret", kSymbolicLink}},
     {"compress", "-C", "out", "a.htm"},
     0,
     {Written("a.htm", "out/a.htm.gz")},
     0,
     {},
     {"outside/secret", "a.htm", "out/a.htm.gz", "out/.pageimg-made-from.json"},
     {{"outside/secret", "secret"}}},
    // Today's compress left them for ever.
    {{"TheLeftoversOfAKilledRunBesideTheCopiesAreRemoved"},
     {{"a.htm", "page a"},
      {"a.htm.gz.Ab12Cd.partial", "a killed run's temporary"},
      {"out", "", kDirectory},
      {"out/b.htm.gz.Zz9900.partial", "a killed run's temporary"},
      {"b.htm", "page b"},
      {"other.gz.Ab12Cd.partial", "not beside a copy of this run"}},
     {"compress", "a.htm"},
     0,
     {Written("a.htm")},
     0,
     {},
     {"a.htm", "a.htm.gz", "b.htm", "out/b.htm.gz.Zz9900.partial", "other.gz.Ab12Cd.partial",
      kRecord},
     {}},
    {{"TheLeftoversUnderMinusCAreRemoved"},
     {{"b.htm", "page b"}, {"out", "", kDirectory}, {"out/b.htm.gz.Zz9900.partial", "killed"}},
     {"compress", "-C", "out", "b.htm"},
     0,
     {Written("b.htm", "out/b.htm.gz")},
     0,
     {},
     {"b.htm", "out/b.htm.gz", "out/.pageimg-made-from.json"},
     {}},
    {{"APageNamedLikeALeftoverStays"},
     {{"a.htm", "page a"}, {"a.htm.gz.Ab12Cd.partial", "a page of this run"}},
     {"compress", "a.htm", "a.htm.gz.Ab12Cd.partial"},
     0,
     {Written("a.htm"), Written("a.htm.gz.Ab12Cd.partial")},
     0,
     {},
     {"a.htm", "a.htm.gz", "a.htm.gz.Ab12Cd.partial", "a.htm.gz.Ab12Cd.partial.gz", kRecord},
     {{"a.htm.gz.Ab12Cd.partial", "a page of this run"}}},
    PastTheLongestPath(),
    // The record of what the copies were made from takes its name as the
    // copies take theirs, but never from a page of the run.
    {{"APageOfTheRecordsNameStays"},
     {{"a.htm", "page a"}, {kRecord, "the user's own"}},
     {"compress", "a.htm", kRecord},
     1,
     {Written("a.htm"), Written(kRecord),
      RecordProblem(".pageimg-made-from.json: not written: it is a page of this run")},
     0,
     {},
     {"a.htm", "a.htm.gz", kRecord, ".pageimg-made-from.json.gz"},
     {{kRecord, "the user's own"}}},
    {{"ALinkAtTheRecordsNameIsReplacedNotWrittenThrough"},
     {{"a.htm", "page a"}, {"outside", "outside"}, {kRecord, "outside", kSymbolicLink}},
     {"compress", "a.htm"},
     0,
     {Written("a.htm")},
     0,
     {},
     {"a.htm", "a.htm.gz", "outside", kRecord},
     {{"outside", "outside"}}},
    {{"UnderMinusCADirectoryLinkOnTheCopysPathRefusesThePage"},
     {{"outside", "", kDirectory},
      {"site", "", kDirectory},
      {"site/css", "", kDirectory},
      {"site/css/x.css", "x"},
      {"site/y.css", "y"},
      {"out", "", kDirectory},
      {"out/css", "../outside", kSymbolicLink}},
     {"compress", "-C", "out", "site"},
     1,
     {Problem("site/css/x.css: not compressed: its copy's directory out/css is a symbolic link"),
      Written("site/y.css", "out/y.css.gz")},
     0,
     {},
     {"site/css/x.css", "site/y.css", "out/y.css.gz", "out/.pageimg-made-from.json"},
     {}},
};

class TreeRun : public PageimgCompressTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(TreeRun, LeavesWhatItMust) {
  const RunCase& run_case = GetParam();
  for (const DirEntry& entry : run_case.files)
    ASSERT_TRUE(MakeEntry(dir_, entry));
  RunResult run = Pageimg(run_case.args);
  EXPECT_EQ(run.exit_status, run_case.exit_status);
  EXPECT_EQ(run.output, ExpectedReport(run_case.report, "", run_case.left_out, run_case.named));
  // Covers both directions at once: copies and old files that must be there, and leftovers of a
  // killed run that must be gone.
  EXPECT_EQ(NamesIn(ReadTree(dir_)), run_case.left);
  for (const ReportLine& line : run_case.report) {
    if (!line.page.empty()) {
      // Reading the copy would follow a link and find good bytes behind it. This check shows that
      // a link at the copy's name was replaced by a file, not written through.
      EXPECT_TRUE(IsOfKind(Path(line.copy), kRegularFile)) << line.copy;
      EXPECT_TRUE(Gunzip(line.copy) == Read(line.page)) << line.copy;
    }
  }
  // The set of names above can't tell whether a file was overwritten, so the files that a link
  // pointed to are compared by content here.
  for (const auto& file : run_case.kept)
    EXPECT_EQ(Read(file.first), file.second) << file.first;
}

INSTANTIATE_TEST_SUITE_P(PageimgCompress, TreeRun, ::testing::ValuesIn(kTreeCases),
                         CaseTitle<RunCase>);

// --best: Zopfli and libdeflate's smallest level, the smaller copy kept.
struct BestCase : TableCase {
  // The content of the page; the test always calls the file page.htm.
  std::string page;
  // Kept as text, since it goes straight into the argument list.
  const char* iterations;  // Zopfli's
};

// A page of about 1 MiB gets a single iteration to keep the run short. That is enough, as the size
// bound must hold for any number of iterations.
const BestCase kBestCases[] = {
    {{"Empty"}, "", "15"},
    {{"OneByte"}, "x", "15"},
    {{"Incompressible"}, Incompressible(65536), "15"},
    {{"Repetitive"}, std::string(100000, 'a') + "<p>" + std::string(100000, 'b'), "15"},
    // Fifteen iterations take 15 s on it, for no other path through the code.
    {{"OneMiB"}, Pattern(1 << 20), "1"},
};

class BestCopy : public PageimgCompressTest, public ::testing::WithParamInterface<BestCase> {};

TEST_P(BestCopy, IsNeverLargerThanTheDefaultLevelsAndTheSameEveryRun) {
  const std::string& page = GetParam().page;
  // Used for both runs, so that the second differs from the first only in finding the copy already
  // there.
  const std::vector<std::string> best = {
      "compress", "--best", "--iterations", GetParam().iterations, "-C", "best", "page.htm"};
  Write("page.htm", page);
  // The default copy gets a directory of its own, so that both copies exist side by side when
  // their sizes are compared.
  ASSERT_EQ(Pageimg({"compress", "-C", "default", "page.htm"}).exit_status, 0);
  RunResult first = Pageimg(best);
  EXPECT_EQ(first.exit_status, 0);
  EXPECT_EQ(first.output, ExpectedReport({Written("page.htm", "best/page.htm.gz")}));
  EXPECT_TRUE(Gunzip("best/page.htm.gz") == page);
  const std::string copy = Read("best/page.htm.gz");
  EXPECT_EQ(copy.substr(0, 8), kFixedHeader);
  // Equal sizes are allowed: for a page such as the empty one, neither compressor may have
  // anything to gain.
  EXPECT_LE(copy.size(), Read("default/page.htm.gz").size());
  // A second run makes the same bytes, and so leaves the copy as it is.
  RunResult second = Pageimg(best);
  EXPECT_EQ(second.exit_status, 0);
  // The two spaces are the gap between the columns, so this matches the page's row and not the
  // word "unchanged" in the totals.
  EXPECT_NE(second.output.find("unchanged  page.htm"), std::string::npos) << second.output;
  EXPECT_TRUE(Read("best/page.htm.gz") == copy);
}

INSTANTIATE_TEST_SUITE_P(PageimgCompress, BestCopy, ::testing::ValuesIn(kBestCases),
                         CaseTitle<BestCase>);

// A temporary that a live run holds while it writes it (another compress
// writing the same copy) is no leftover: the sweep leaves it, and the run goes
// through.  The holder holds it as a live run does, under an advisory lock.
TEST_F(PageimgCompressTest, ALiveTemporaryOfAnotherRunStays) {
  Write("a.htm", "page a");
  Write("a.htm.gz.Ab12Cd.partial", "another run's temporary");
  // The order is kept by two marker files. The holder creates "held" once it has the lock, and
  // compress starts only then; otherwise it could sweep before the lock is taken. "done" lets the
  // holder go after compress has ended. The script exits with the status of compress, saved before
  // the later commands can change it.
  RunResult run =
      RunProgram("/bin/sh",
                 ShellScriptOver("flock a.htm.gz.Ab12Cd.partial -c 'touch held; "
                                 "while [ ! -e done ]; do sleep 0.01; done' & holder=$!; "
                                 "while [ ! -e held ]; do sleep 0.01; done; "
                                 "\"$@\" compress a.htm; status=$?; touch done; wait $holder; "
                                 "rm held done; exit $status",
                                 PageimgCommand()),
                 dir_);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, ExpectedReport({Written("a.htm")}));
  // The name alone would not do: the run must not have written its own copy through this file
  // either.
  EXPECT_EQ(Read("a.htm.gz.Ab12Cd.partial"), "another run's temporary");
  EXPECT_TRUE(Gunzip("a.htm.gz") == "page a");
}

// Sparse pages, so that no test writes their bytes: one too large for Zopfli,
// which --best gives libdeflate alone and marks, and one over the limit of
// every page, refused unread.
TEST_F(PageimgCompressTest, LargePagesTakeLibdeflateAloneOrAreRefused) {
  const uint64_t zopfli_limit = 64ull << 20;
  // One byte over the limit: 64 MiB is 67108864, so the page has 67108865 bytes and is the
  // smallest that Zopfli is not given.
  ASSERT_TRUE(MakeEntry(dir_, {"large.htm", "", kSparseFile, 0644, zopfli_limit + 1}));
  ASSERT_EQ(Pageimg({"compress", "-C", "default", "large.htm"}).exit_status, 0);
  RunResult best = Pageimg({"compress", "--best", "--json", "-C", "best", "large.htm"});
  EXPECT_EQ(best.exit_status, 0);
  // The output holds standard error as well, so a stray message there would make the parse throw
  // and the test fail.
  nlohmann::json document = nlohmann::json::parse(best.output);
  EXPECT_EQ(document["pages"][0]["compressor"], "libdeflate");
  // Holds as long as --best asks libdeflate for the level that a run without options uses. A new
  // default level would need a change here.
  EXPECT_TRUE(Read("best/large.htm.gz") == Read("default/large.htm.gz"));
  // The text form adds a mark that ExpectedReport does not know, so just the end of the row is
  // searched for. The copy is already in place from the run before, which does not matter to the
  // mark.
  RunResult text = Pageimg({"compress", "--best", "-C", "best", "large.htm"});
  EXPECT_NE(text.output.find("  large.htm (libdeflate only: over 64 MiB)\n"), std::string::npos)
      << text.output;

  ASSERT_TRUE(MakeEntry(dir_, {"huge.htm", "", kSparseFile, 0644, (1ull << 30) + 1}));
  RunResult huge = Pageimg({"compress", "huge.htm"});
  EXPECT_EQ(huge.exit_status, 1);
  // A problem line makes ExpectedReport read no file, so the test does not load the page of over 1
  // GiB either.
  EXPECT_EQ(huge.output,
            ExpectedReport({Problem("huge.htm: not compressed: larger than the limit of 1 GiB")}));
  EXPECT_FALSE(PathExists(Path("huge.htm.gz")));
}

TEST_F(PageimgCompressTest, TheCopiesAreTheExamplesAndPackAsItsImage) {
  CopyPlainSite("site");
  ASSERT_EQ(Pageimg({"compress", "."}, "site").exit_status, 0);
  // The example's copies are the ones compress makes, beside the record of
  // what they were made from.
  std::map<std::string, std::string> made = ReadTree(Path("site"));
  EXPECT_EQ(made.erase(kRecord), 1u);
  EXPECT_EQ(made, ReadTree(EXAMPLE_SITE_DIR));
  ASSERT_EQ(Pagepak("site").exit_status, 0);
  ASSERT_EQ(Tool({"site.ref"}, "site").exit_status, 0);
  const std::string image = Image(ExampleSitePages());
  EXPECT_TRUE(Read("site/pagepak_head.tmp") + Read("site/pagepak_body.tmp") == image);
  EXPECT_TRUE(Read("site/hp_merge") == image);
  RunResult verify =
      Pageimg({"verify", "pagepak_head.tmp", "pagepak_body.tmp", "--dir", "."}, "site");
  EXPECT_EQ(verify.output, "pagepak_head.tmp: 5 entries, 0 errors, 0 warnings\n");
}

// A problem in the one shape of every command: the page it is about, no
// image entry, no place in a list.
TEST_F(PageimgCompressTest, JsonReportsEveryCopyMadeInAnotherDirectory) {
  CopyPlainSite("site");
  // With mode 0 the page is still found by the walk but can't be opened, which gives the one
  // failure of the run. Root would read it all the same, hence the unprivileged run.
  Write("site/gone.htm", "");
  ASSERT_EQ(chmod(Path("site/gone.htm").c_str(), 0), 0);
  RunOptions unprivileged;
  unprivileged.unprivileged = true;
  // Started above the site, so pages are named with site/ in front. The copies drop it, as -C
  // keeps only the path below the directory: site/index.html goes to out/index.html.gz.
  RunResult run =
      Pageimg({"compress", "--json", "--level", "1", "-C", "out", "site"}, "", unprivileged);
  EXPECT_EQ(run.exit_status, 1);
  nlohmann::json document = nlohmann::json::parse(run.output);
  const std::vector<std::string> pages = {"index.html", "logo.png", "setup.htm", "status.js",
                                          "style.css"};
  // The failed page has no item here and appears under the problems instead. A wrong count stops
  // the test, since the loop indexes by position.
  ASSERT_EQ(document["pages"].size(), pages.size());
  size_t size = 0;
  size_t copy_size = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i]);
    const nlohmann::json& item = document["pages"][i];
    const std::string page = Read("site/" + pages[i]);
    const std::string copy = Read("out/" + pages[i] + ".gz");
    EXPECT_EQ(item["page"], "site/" + pages[i]);
    EXPECT_EQ(item["copy"], "out/" + pages[i] + ".gz");
    EXPECT_EQ(item["size"], page.size());
    EXPECT_EQ(item["copy_size"], copy.size());
    // The ratio is printed with four decimals, so rounding alone can move it by up to 0.00005, and
    // the tolerance leaves room for that.
    EXPECT_NEAR(item["ratio"].get<double>(),
                static_cast<double>(copy.size()) / static_cast<double>(page.size()), 0.0001);
    EXPECT_EQ(item["smaller"], copy.size() < page.size());
    EXPECT_EQ(item["written"], true);
    // As printed: the row on a line of its own, the ratio with four decimals.
    char row[512];
    // The parsed document has lost the line breaks, the order of the keys and the number of
    // decimals, so the row is also looked for in the raw output.
    snprintf(row, sizeof row,
             "\n    {\"page\": \"site/%s\", \"copy\": \"out/%s.gz\", \"size\": %zu, "
             "\"copy_size\": %zu, \"ratio\": %.4f, \"smaller\": %s, \"written\": true, "
             "\"compressor\": \"libdeflate\"}",
             pages[i].c_str(), pages[i].c_str(), page.size(), copy.size(),
             static_cast<double>(copy.size()) / static_cast<double>(page.size()),
             copy.size() < page.size() ? "true" : "false");
    EXPECT_NE(run.output.find(row), std::string::npos) << row << "\n" << run.output;
    EXPECT_TRUE(Gunzip("out/" + pages[i] + ".gz") == page);
    // The fastest level's copy, not the example's smallest.
    EXPECT_EQ(copy[8], 4);
    // Summed from the files on disk to check the totals below, to which the failed page adds
    // nothing.
    size += page.size();
    copy_size += copy.size();
  }
  EXPECT_EQ(document["size"], size);
  EXPECT_EQ(document["copy_size"], copy_size);
  EXPECT_EQ(document["written"], 5);
  EXPECT_EQ(document["unchanged"], 0);
  EXPECT_EQ(document["failed"], 1);
  // The site's list; the unreadable page counts as failed, not as left out.
  EXPECT_EQ(document["left_out"], 1);
  // The ordered type keeps the keys as they were printed, so this comparison checks their order
  // too, which the plain type would not.
  EXPECT_EQ(nlohmann::ordered_json::parse(run.output)["problems"],
            nlohmann::ordered_json::parse(
                R"([{"severity": "error", "file": "site/gone.htm", "entry": null, "name": null,
                     "line": null, "column": null,
                     "message": "cannot be read: Permission denied"}])"));
  // No copy lands beside the pages.
  EXPECT_FALSE(PathExists(Path("site/index.html.gz")));
}

}  // namespace
