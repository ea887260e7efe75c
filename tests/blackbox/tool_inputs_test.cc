// Inputs the tool cannot use: a reference list that cannot be opened, and a
// listed file that cannot be read as a page (missing, unreadable, read-only,
// a pipe, a device, a directory, a dangling link, or too large for the image).
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_table.h"
#include "dir_entries.h"
#include "image_bytes.h"
#include "tool_suite.h"

namespace {

const char kList[] = "site.ref";

// Gives every regular file among entries below dir its mode 0644 again, so that
// the tests can read it back when they do not run as root.
void RestoreModes(const std::string& dir, const std::vector<DirEntry>& entries) {
  for (const DirEntry& entry : entries) {
    if (entry.kind == kRegularFile) {
      EXPECT_EQ(chmod((dir + "/" + entry.name).c_str(), 0644), 0) << entry.name;
    }
  }
}

// A reference list that is no readable regular file is not opened: the run
// stops before any page and leaves tmp_head and tmp_con empty, as every run
// starts them, and nothing else.  Each is replaced by its name, so a hard link
// of a page keeps the page, and a symbolic link there stays as it is: without
// the list nothing tells whether it leads to a page.  A list that is one of
// the tool's own files is refused and nothing is written.  A read-only list
// is read: the tool only reads it.
struct ListCase : TableCase {
  std::vector<DirEntry> made;  // what lies at the list's name; nothing: it is missing
  bool unprivileged;
  int exit_status;
  std::string console;  // after the banner
  Tree left;            // what the run leaves at the names it writes, over what was made
  std::string list = kList;
  bool list_is_read = false;                // the run goes through and writes every output
  std::vector<std::string> held_open = {};  // by another program while the tool runs
  bool sees_file_links = false;             // a symbolic link made must show as one
};

class ListThatCannotBeOpened : public ToolTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListThatCannotBeOpened, StopsTheRunBeforeAnyPage) {
  const ListCase& c = GetParam();
  RunOptions options;
  options.unprivileged = c.unprivileged;
  options.held_open = c.held_open;
  std::string why = WhyCannotRun(options, c.made);
  if (why.empty() && c.sees_file_links)
    why = WhyCannotSeeFileLinks();
  if (!why.empty())
    GTEST_SKIP() << why;
  const Site site = TwoPages();
  WriteTree(site.pages);
  for (const DirEntry& entry : c.made)
    ASSERT_TRUE(MakeEntry(dir_, entry));
  RunResult run = Run({c.list}, options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, c.exit_status);
  EXPECT_EQ(run.output, ConsoleText(kBanner + c.console));
  RestoreModes(dir_, c.made);
  Tree expected = site.pages;
  for (const DirEntry& entry : c.made) {
    EXPECT_TRUE(IsOfKind(Path(entry.name), entry.kind)) << entry.name;
    if (entry.kind == kRegularFile)
      expected[entry.name] = entry.content;
  }
  for (const auto& file : c.left)
    expected[file.first] = file.second;
  if (c.list_is_read)
    expected = BatchTree(expected, site.records);
  EXPECT_EQ(ReadTree(dir_), expected);
}

std::vector<ListCase> ListCases() {
  const std::string list = ListOf(TwoPages().records);
  const std::string kNotOpened = "<ERROR> reference can NOT be open!!!\n";
  const Tree kEmptied = {{"tmp_head", ""}, {"tmp_con", ""}};
  return {
      {"Missing", {}, false, 1, kNotOpened, kEmptied},
      // Once refused like a missing list, since every input was opened for
      // update.
      {"ReadOnly", {{kList, list, kRegularFile, 0444}}, true, 0, kTranslateOk, {}, kList, true},
      {"Unreadable", {{kList, list, kRegularFile, 0}}, true, 1, kNotOpened, kEmptied},
      {"NamedPipe", {{kList, "", kNamedPipe}}, false, 1, kNotOpened, kEmptied},
      {"Directory", {{kList, "", kDirectory}}, false, 1, kNotOpened, kEmptied},
      {"DanglingLink", {{kList, "deleted.ref", kSymbolicLink}}, false, 1, kNotOpened, kEmptied},
      {"EarlierTemporaries",
       {{"tmp_head", "an earlier run's entries"}, {"tmp_con", "an earlier run's pages"}},
       false,
       1,
       kNotOpened,
       kEmptied},
      {"HeadLinksToAPage",
       {{"tmp_head", "a.htm.gz", kSymbolicLink}},
       false,
       1,
       kNotOpened,
       {{"tmp_con", ""}},
       kList,
       false,
       {},
       true},
      {"ContentIsAHardLinkOfAPage",
       {{"tmp_con", "b.css.gz", kHardLink}},
       false,
       1,
       kNotOpened,
       kEmptied},
      // A list that is one of the tool's own files would be truncated or
      // replaced by the run that reads it: refused before anything is written.
      {"OwnTemporary",
       {{"tmp_head", list}},
       false,
       1,
       "<ERROR> reference tmp_head is one of the tool's own files!!!\n",
       {},
       "tmp_head"},
      {"OwnImageThroughALink",
       {{"hp_merge", list}, {kList, "hp_merge", kSymbolicLink}},
       false,
       1,
       "<ERROR> reference site.ref is one of the tool's own files!!!\n",
       {},
       kList},
      // Windows' own way for a file to be out of reach: another program
      // holds it open.
      {"HeldOpenByAnotherProgram",
       {{kList, list}},
       false,
       1,
       kNotOpened,
       kEmptied,
       kList,
       false,
       {kList}},
  };
}

INSTANTIATE_TEST_SUITE_P(Lists, ListThatCannotBeOpened, ::testing::ValuesIn(ListCases()),
                         CaseTitle<ListCase>);

// A listed file the tool must not take as a page: the record is reported by
// the C file step (naming the page) and by the merger (naming the file), left
// out of the image, and the run goes on.  The file itself is left as it was.
// A read-only file is no such file: the tool only reads it.
struct UnreadableCase : TableCase {
  std::string file;            // the middle record's file
  std::vector<DirEntry> made;  // what lies there; nothing: it is missing
  bool unprivileged;
  int exit_status;
  std::string console;                      // after the banner
  std::vector<std::string> held_open = {};  // by another program while the tool runs
  // A full disk, when it is the point of the case; else a limit that only
  // stops a run that reads a device or a huge file endlessly.
  uint64_t file_size_limit = kSafetyFileSizeLimit;
  bool read = false;  // the file is read after all, as a page like any other
};

class ListedFileThatCannotBeRead : public ToolTest,
                                   public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(ListedFileThatCannotBeRead, IsReportedAndLeftOut) {
  const UnreadableCase& c = GetParam();
  RunOptions options;
  options.unprivileged = c.unprivileged;
  options.file_size_limit = c.file_size_limit;
  options.held_open = c.held_open;
  if (std::string why = WhyCannotRun(options, c.made); !why.empty())
    GTEST_SKIP() << why;
  Site site = TwoPages();
  site.records.insert(site.records.begin() + 1, {"bad.htm", c.file, "1", "1", "bad.c", "bad_htm"});
  Tree inputs = site.pages;
  inputs[kList] = ListOf(site.records);
  WriteTree(inputs);
  for (const DirEntry& entry : c.made) {
    ASSERT_TRUE(MakeEntry(dir_, entry));
    if (entry.kind == kSparseFile && !OccupiesAtMost(Path(entry.name), kSafetyFileSizeLimit))
      GTEST_SKIP() << "the file system here keeps no sparse files";
  }
  RunResult run = Run({kList}, options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, c.exit_status);
  EXPECT_EQ(run.output, ConsoleText(kBanner + c.console));

  // The bad file is as it was: a sparse one took no disk space from the run.
  RestoreModes(dir_, c.made);
  Tree read_inputs = inputs;
  if (c.read)
    read_inputs[c.file] = c.made.at(0).content;
  Tree expected = BatchTree(read_inputs, site.records);
  for (const DirEntry& entry : c.made) {
    const std::string path = Path(entry.name);
    EXPECT_TRUE(IsOfKind(path, entry.kind)) << entry.name;
    if (entry.kind == kRegularFile)
      expected[entry.name] = entry.content;
    if (entry.kind == kSparseFile) {
      struct stat info;
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      EXPECT_EQ(static_cast<uint64_t>(info.st_size), entry.sparse_size);
      EXPECT_TRUE(OccupiesAtMost(path, kSafetyFileSizeLimit));
      ASSERT_EQ(unlink(path.c_str()), 0);  // not to be read back whole
    }
  }
  EXPECT_EQ(ReadTree(dir_), expected);
  const std::vector<ExpectedEntry> kept = ImageFilesOf(read_inputs, site.records);
  EXPECT_TRUE(IsSoundImage(Read("hp_merge"), kept));
  EXPECT_TRUE(IsSoundImage(Image(Read("tmp_head"), Read("tmp_con")), kept))
      << "tmp_head and tmp_con";
}

std::vector<UnreadableCase> UnreadableCases() {
  const std::string kReported =
      "<ERROR> source bad.htm not exist!!!\n<ERROR> source bad.htm.gz not exist!!!\n" +
      RecordsFailed(1, 3);
  const char kBad[] = "bad.htm.gz";
  const std::string kText = "stands in for the bad input";
  return {
      // Two messages, two key waits at the end of standard input: the run
      // must not block.
      {"Missing", kBad, {}, false, 1, kReported},
      {"Unreadable", kBad, {{kBad, kText, kRegularFile, 0}}, true, 1, kReported},
      // Once refused like a missing file, since every input was opened for
      // update.
      {"ReadOnly",
       kBad,
       {{kBad, kText, kRegularFile, 0444}},
       true,
       0,
       kTranslateOk,
       {},
       kSafetyFileSizeLimit,
       true},
      {"DanglingLink", kBad, {{kBad, "deleted.htm.gz", kSymbolicLink}}, false, 1, kReported},
      {"NamedPipe", kBad, {{kBad, "", kNamedPipe}}, false, 1, kReported},
      {"Directory", kBad, {{kBad, "", kDirectory}}, false, 1, kReported},
      {"Device",
       "/dev/zero",
       {},
       false,
       1,
       "<ERROR> source bad.htm not exist!!!\n<ERROR> source /dev/zero not exist!!!\n" +
           RecordsFailed(1, 3)},
      // The image's 32-bit fields cannot hold a file over 4 GiB, and no far
      // array a file over 65,535 bytes: no C file is begun.  (Its C file of
      // 24 GiB of items was once begun, and cut off by the full disk.)
      {"Over4GiB",
       kBad,
       {{kBad, "", kSparseFile, 0644, (1ull << 32) + 1}},
       false,
       1,
       "<ERROR> page bad.htm (source bad.htm.gz) is 4294967297 bytes; a far array holds at most "
       "65535!!!\n"
       "<ERROR> source bad.htm.gz is too large for the page image!!!\n" +
           RecordsFailed(1, 3),
       {},
       kSafetyFileSizeLimit / 2},
      // Windows' own way for a file to be out of reach: another program
      // holds it open.
      {"HeldOpenByAnotherProgram", kBad, {{kBad, kText}}, false, 1, kReported, {kBad}},
  };
}

INSTANTIATE_TEST_SUITE_P(Inputs, ListedFileThatCannotBeRead, ::testing::ValuesIn(UnreadableCases()),
                         CaseTitle<UnreadableCase>);

}  // namespace
