// Outputs the tool cannot write: a name taken by a directory or a named pipe,
// a C file in a missing directory, and a full disk at every output.  A failed
// output is reported naming the file, and no output is left corrupt: each is
// new and complete, or absent, or the earlier run's, byte for byte, and every
// image is also checked whole for soundness.
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "case_table.h"
#include "dir_entries.h"
#include "image_bytes.h"
#include "sample_bytes.h"
#include "tool_suite.h"

namespace {

const char kList[] = "site.ref";
const char kEarlierList[] = "earlier.ref";

// The same pages as an earlier run knew them: other flags and array names, so
// that every output of that run differs from the new one.
std::vector<Record> EarlierVersion(std::vector<Record> records) {
  for (Record& r : records) {
    r.compress_flag = "0";
    r.decompress_flag = "0";
    r.array += "_v1";
  }
  return records;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class ToolOutputTest : public ToolTest {
 protected:
  // Writes the pages and runs the tool over the earlier version of records,
  // which must succeed: the outputs a failed run must keep.
  void RunEarlierVersion(const Site& site) {
    WriteTree(site.pages);
    Write(kEarlierList, ListOf(EarlierVersion(site.records)));
    RunResult earlier = Run({kEarlierList});
    ASSERT_EQ(earlier.exit_status, 0) << earlier.output;
  }
};

// An output name that cannot be created: the output is reported, the name's
// directory or pipe stays with what it holds, and nothing else is lost.
struct BlockedCase {
  std::string title;
  std::vector<DirEntry> blockers;  // what takes an output's name; a directory holds "keep"
  int exit_status;
  std::string console;                    // after the banner
  std::vector<std::string> rewritten;     // written anew; the other outputs stay as they were
  std::vector<std::string> emptied = {};  // left empty
  std::string first_c_file = "a.c";       // where the first record's C file goes
  friend void PrintTo(const BlockedCase& c, std::ostream* out) {
    *out << c.title;
  }
};

class OutputThatCannotBeCreated : public ToolOutputTest,
                                  public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(OutputThatCannotBeCreated, IsReportedAndLeftAlone) {
  const BlockedCase& c = GetParam();
  Site site = TwoPages();
  ASSERT_NO_FATAL_FAILURE(RunEarlierVersion(site));
  for (const DirEntry& blocker : c.blockers) {
    ASSERT_EQ(unlink(Path(blocker.name).c_str()), 0) << blocker.name;
    ASSERT_TRUE(MakeEntry(dir_, blocker));
    if (blocker.kind == kDirectory)
      Write(blocker.name + "/keep", "kept");
  }
  const Tree before = ReadTree(dir_);
  site.records[0].c_file = c.first_c_file;
  const Tree complete = BatchTree(site.pages, site.records);
  Write(kList, ListOf(site.records));

  RunResult run = Run({kList});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, c.exit_status);
  EXPECT_EQ(run.output, kBanner + c.console);
  Tree expected = before;
  expected[kList] = ListOf(site.records);
  for (const std::string& name : c.rewritten)
    expected[name] = complete.at(name);
  for (const std::string& name : c.emptied)
    expected[name] = "";
  EXPECT_EQ(ReadTree(dir_), expected);
  for (const DirEntry& blocker : c.blockers) {
    EXPECT_TRUE(IsOfKind(Path(blocker.name), blocker.kind)) << blocker.name;
  }
  const std::vector<ImageFile> files = ImageFilesOf(site.pages, site.records);
  if (Contains(c.rewritten, "hp_merge")) {
    EXPECT_TRUE(IsSoundImage(Read("hp_merge"), files));
  }
  if (Contains(c.rewritten, "tmp_head")) {
    EXPECT_TRUE(IsSoundImage(Image(Read("tmp_head"), Read("tmp_con")), files))
        << "tmp_head and tmp_con";
  }
}

std::vector<BlockedCase> BlockedCases() {
  const std::vector<std::string> kAllButTheCFile = {"b.c", "tmp_head", "tmp_con", "hp_merge",
                                                    "hp_file.h"};
  const std::string kCFileNotCreated =
      "<ERROR> destination a.c can NOT be created!!!\n" + std::string(kTranslateOk);
  return {
      {"HeadTakenByADirectory",
       {{"tmp_head", "", kDirectory}},
       1,
       "<ERROR> temporary file tmp_head can NOT be created (Is a directory)!!!\n",
       {}},
      {"ContentTakenByADirectory",
       {{"tmp_con", "", kDirectory}},
       1,
       "<ERROR> temporary file tmp_con can NOT be created (Is a directory)!!!\n",
       {},
       {"tmp_head"}},
      {"ImageTakenByADirectory",
       {{"hp_merge", "", kDirectory}},
       1,
       "<ERROR> hp_merge can NOT be replaced (Is a directory)!!!\n",
       {"a.c", "b.c", "tmp_head", "tmp_con"}},
      {"HeaderTakenByADirectory",
       {{"hp_file.h", "", kDirectory}},
       1,
       "<ERROR> can NOT replace hp_file.h: Is a directory!!!\n",
       {"a.c", "b.c", "tmp_head", "tmp_con", "hp_merge"}},
      // A C file that cannot be created has the one fixed message; the image
      // still takes its page, and the header lists it.
      {"CFileTakenByADirectory", {{"a.c", "", kDirectory}}, 0, kCFileNotCreated, kAllButTheCFile},
      {"CFileInAMissingDirectory",
       {},
       0,
       "<ERROR> destination no_dir/a.c can NOT be created!!!\n" + std::string(kTranslateOk),
       kAllButTheCFile,
       {},
       "no_dir/a.c"},
      // Opening a pipe no one reads would wait for a reader forever: it fails
      // at once like any output that cannot be created.
      {"CFileTakenByANamedPipe", {{"a.c", "", kNamedPipe}}, 0, kCFileNotCreated, kAllButTheCFile},
      {"HeadTakenByANamedPipe",
       {{"tmp_head", "", kNamedPipe}},
       1,
       "<ERROR> temporary file tmp_head can NOT be created (No such device or address)!!!\n",
       {}},
  };
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputThatCannotBeCreated, ::testing::ValuesIn(BlockedCases()),
                         CaseTitle<BlockedCase>);

Site Numbered(const std::string& stem, size_t count, size_t size) {
  Site site;
  for (size_t i = 0; i < count; ++i) {
    const std::string name = stem + (i < 10 ? "0" : "") + std::to_string(i);
    site.pages[name + ".htm.gz"] = Pattern(size, static_cast<unsigned>(i));
    site.records.push_back({name + ".htm", name + ".htm.gz", "1", "1", name + ".c", name + "_htm"});
  }
  return site;
}

// One page whose C file (six bytes an item) outgrows hp_file.h and hp_merge.
Site OnePage() {
  return Numbered("index", 1, 100);
}

// Twenty pages of 100 bytes, then fifty empty ones: tmp_con grows fast, then
// tmp_head overtakes it, and hp_file.h ends the largest of all.
Site MixedPages() {
  Site site = Numbered("big", 20, 100);
  const Site empty = Numbered("nil", 50, 0);
  site.pages.insert(empty.pages.begin(), empty.pages.end());
  site.records.insert(site.records.end(), empty.records.begin(), empty.records.end());
  return site;
}

// What the tool prints when a full disk cuts an output short.
std::string FullDiskMessage(const std::string& output) {
  if (output == "hp_file.h")
    return "<ERROR> can NOT write hp_file.h: File too large!!!\n";
  if (output == "hp_merge")
    return "<ERROR> hp_merge.partial can NOT be written (File too large)!!!\n";
  if (output == "tmp_head" || output == "tmp_con")
    return "<ERROR> " + output + " can NOT be written (File too large)!!!\n";
  return "<ERROR> destination " + output + " can NOT be written (File too large)!!!\n";
}

// A full disk: the file size limit makes every write past it fail, so the
// first failing write falls in the output that first outgrows it.
struct FullDiskCase {
  std::string title;
  Site (*fixture)();
  // The limit: the size a complete run gives the file sized_by, plus delta;
  // sized_by "" means delta alone.
  std::string sized_by;
  long delta;
  // The output whose write fails first; "" when all fit.
  std::string first_failure;
  int exit_status;
  friend void PrintTo(const FullDiskCase& c, std::ostream* out) {
    *out << c.title;
  }
};

class FullDisk : public ToolOutputTest, public ::testing::WithParamInterface<FullDiskCase> {};

// What a run under the limit must leave follows from the sizes of a complete
// run: a C file is whole or absent, a record is in the image whole or not at
// all, and hp_merge and hp_file.h are new and complete or the earlier run's.
TEST_P(FullDisk, EveryOutputWholeOrAbsentOrAsBefore) {
  const FullDiskCase& c = GetParam();
  const Site site = c.fixture();
  Tree inputs = site.pages;
  inputs[kList] = ListOf(site.records);
  const Tree complete = BatchTree(inputs, site.records);
  const uint64_t limit = static_cast<uint64_t>(
      (c.sized_by.empty() ? 0 : static_cast<long>(complete.at(c.sized_by).size())) + c.delta);
  ASSERT_GT(limit, 0u);
  ASSERT_NO_FATAL_FAILURE(RunEarlierVersion(site));
  const Tree before = ReadTree(dir_);

  Write(kList, inputs.at(kList));
  RunOptions options;
  options.file_size_limit = limit;
  RunResult run = Run({kList}, options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, c.exit_status);

  Tree expected = before;
  expected[kList] = inputs.at(kList);
  std::vector<std::string> failures;  // output names, in the order they fail
  std::vector<Record> merged;
  size_t head_length = 0;
  size_t content_length = 0;
  for (const Record& r : site.records) {
    if (complete.at(r.c_file).size() <= limit) {
      expected[r.c_file] = complete.at(r.c_file);
    } else {
      failures.push_back(r.c_file);
      expected.erase(r.c_file);
    }
    const size_t page_size = site.pages.at(r.file).size();
    if (content_length + page_size + 1 > limit) {
      failures.push_back("tmp_con");
    } else if (head_length + kEntrySize > limit) {
      failures.push_back("tmp_head");
    } else {
      merged.push_back(r);
      content_length += page_size + 1;
      head_length += kEntrySize;
    }
  }
  const Tree merged_tree = BatchTree(inputs, merged);
  expected["tmp_head"] = merged_tree.at("tmp_head");
  expected["tmp_con"] = merged_tree.at("tmp_con");
  const bool merge_fits = kPreambleSize + head_length + content_length <= limit;
  const bool header_fits = merge_fits && complete.at("hp_file.h").size() <= limit;
  if (merge_fits) {
    expected["hp_merge"] = merged_tree.at("hp_merge");
  } else {
    failures.push_back("hp_merge");
  }
  if (header_fits) {
    expected["hp_file.h"] = complete.at("hp_file.h");
  } else if (merge_fits) {
    failures.push_back("hp_file.h");
  }
  EXPECT_EQ(ReadTree(dir_), expected);
  const std::vector<ImageFile> files = ImageFilesOf(inputs, merged);
  EXPECT_TRUE(IsSoundImage(Image(Read("tmp_head"), Read("tmp_con")), files))
      << "tmp_head and tmp_con";
  if (merge_fits) {
    EXPECT_TRUE(IsSoundImage(Read("hp_merge"), files));
  }

  // Every shortfall is announced, naming its file and the full disk.
  EXPECT_EQ(failures.empty() ? "" : failures.front(), c.first_failure) << "limit " << limit;
  std::string console = kBanner;
  for (const std::string& output : failures)
    console += FullDiskMessage(output);
  if (c.exit_status == 0)
    console += kTranslateOk;
  EXPECT_EQ(run.output, console);
}

std::vector<FullDiskCase> FullDiskCases() {
  return {
      // A C file alone fails: it is removed, the run goes on and ends well.
      {"CFileAloneFails", OnePage, "index00.c", -1, "index00.c", 0},
      {"CFileFailsInItsBanner", OnePage, "", 100, "index00.c", 1},
      {"CFileAndHeaderFail", OnePage, "hp_file.h", -1, "index00.c", 1},
      {"CFileAndImageFail", OnePage, "hp_merge", -1, "index00.c", 1},
      {"CFilesFailAmongMany", MixedPages, "big00.c", -1, "big00.c", 1},
      {"ContentFailsAtItsLastBigPage", MixedPages, "tmp_con", -51, "tmp_con", 1},
      {"ContentFailsHalfWay", MixedPages, "big00.c", 150, "tmp_con", 1},
      {"EntriesFailAtTheLastRecord", MixedPages, "tmp_head", -1, "tmp_head", 1},
      {"EntriesFailMidRecord", MixedPages, "tmp_head", -17, "tmp_head", 1},
      {"ImageFailsAtItsLastByte", MixedPages, "hp_merge", -1, "hp_merge", 1},
      {"ImageFailsInItsEntries", MixedPages, "tmp_head", 20, "hp_merge", 1},
      {"HeaderFailsAtItsLastByte", MixedPages, "hp_file.h", -1, "hp_file.h", 1},
      {"HeaderFailsHalfWay", MixedPages, "hp_merge", 1, "hp_file.h", 1},
      // The limit exactly at the largest output's size: every write fits.
      {"LimitAtTheLargestOutputFailsNothing", MixedPages, "hp_file.h", 0, "", 0},
  };
}

INSTANTIATE_TEST_SUITE_P(Limits, FullDisk, ::testing::ValuesIn(FullDiskCases()),
                         CaseTitle<FullDiskCase>);

}  // namespace
