// Outputs the tool cannot write: a name taken by a directory or a named pipe,
// a C file in a missing directory, and a full disk at every output.  A failed
// output is reported naming the file, and no output is left corrupt: each is
// new and complete, or absent, or the earlier run's, byte for byte, and every
// image is also checked whole for soundness.
#include <sys/stat.h>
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
struct BlockedCase : TableCase {
  std::vector<DirEntry> blockers;  // what takes an output's name; a directory holds "keep"
  int exit_status;
  std::string console;                      // after the banner
  std::vector<std::string> rewritten;       // written anew; the other outputs stay as they were
  std::vector<std::string> emptied = {};    // left empty
  std::string first_c_file = "a.c";         // where the first record's C file goes
  bool unprivileged = false;                // so that a read-only blocker counts
  std::vector<std::string> held_open = {};  // by another program while the tool runs
};

class OutputThatCannotBeCreated : public ToolOutputTest,
                                  public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(OutputThatCannotBeCreated, IsReportedAndLeftAlone) {
  const BlockedCase& c = GetParam();
  RunOptions options;
  options.unprivileged = c.unprivileged;
  options.held_open = c.held_open;
  if (std::string why = WhyCannotRun(options, c.blockers); !why.empty())
    GTEST_SKIP() << why;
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

  RunResult run = Run({kList}, options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, c.exit_status);
  EXPECT_EQ(run.output, ConsoleText(kBanner + c.console));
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
  const std::vector<ExpectedEntry> files = ImageFilesOf(site.pages, site.records);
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
  const std::vector<std::string> kAllButImageAndHeader = {"a.c", "b.c", "tmp_head", "tmp_con"};
  const std::string kCFileNotCreated =
      "<ERROR> destination a.c can NOT be created!!!\n" + RecordsFailed(1, 2);
  const std::string kHeaderNotOpened = "<ERROR> can NOT open a new file: hp_file.h!!!\n";
  return {
      {"HeadTakenByADirectory",
       {{"tmp_head", "", kDirectory}},
       1,
       "<ERROR> tmp_head can NOT be created (Is a directory)!!!\n",
       {}},
      {"ContentTakenByADirectory",
       {{"tmp_con", "", kDirectory}},
       1,
       "<ERROR> tmp_con can NOT be created (Is a directory)!!!\n",
       {},
       {"tmp_head"}},
      {"ImageTakenByADirectory",
       {{"hp_merge", "", kDirectory}},
       1,
       "<ERROR> hp_merge can NOT be created (Is a directory)!!!\n",
       kAllButImageAndHeader},
      // Image and header are moved into place together or not at all: the new
      // image waits for a header that cannot come, and the earlier one stays.
      {"HeaderTakenByADirectory",
       {{"hp_file.h", "", kDirectory}},
       1,
       kHeaderNotOpened + "<ERROR> hp_file.h can NOT be created (Is a directory)!!!\n",
       kAllButImageAndHeader},
      {"HeaderReadOnly",
       {{"hp_file.h", "an earlier header", kRegularFile, 0444}},
       1,
       kHeaderNotOpened + "<ERROR> hp_file.h can NOT be created (Permission denied)!!!\n",
       kAllButImageAndHeader,
       {},
       "a.c",
       true},
      {"ImageReadOnly",
       {{"hp_merge", "an earlier image", kRegularFile, 0444}},
       1,
       "<ERROR> hp_merge can NOT be created (Permission denied)!!!\n",
       kAllButImageAndHeader,
       {},
       "a.c",
       true},
      // A C file that cannot be created has the one fixed message; the image
      // still takes its page, and the header lists it.  What has the name stays.
      {"CFileTakenByADirectory", {{"a.c", "", kDirectory}}, 1, kCFileNotCreated, kAllButTheCFile},
      {"CFileReadOnly",
       {{"a.c", "the user may not write this", kRegularFile, 0444}},
       1,
       kCFileNotCreated,
       kAllButTheCFile,
       {},
       "a.c",
       true},
      {"CFileInAMissingDirectory",
       {},
       1,
       "<ERROR> destination no_dir/a.c can NOT be created!!!\n" + RecordsFailed(1, 2),
       kAllButTheCFile,
       {},
       "no_dir/a.c"},
      // Opening a pipe no one reads would wait for a reader forever: it fails
      // at once like any output that cannot be created.
      {"CFileTakenByANamedPipe", {{"a.c", "", kNamedPipe}}, 1, kCFileNotCreated, kAllButTheCFile},
      {"HeadTakenByANamedPipe",
       {{"tmp_head", "", kNamedPipe}},
       1,
       "<ERROR> tmp_head can NOT be created (No such device or address)!!!\n",
       {}},
      // Windows' own way for an output to be out of reach: another program
      // holds it open, so that it cannot be replaced.  Image and header still
      // come from one run.
      {"ImageHeldOpenByAnotherProgram",
       {},
       1,
       "<ERROR> hp_merge can NOT be created (Permission denied)!!!\n",
       kAllButImageAndHeader,
       {},
       "a.c",
       false,
       {"hp_merge"}},
      {"HeaderHeldOpenByAnotherProgram",
       {},
       1,
       kHeaderNotOpened + "<ERROR> hp_file.h can NOT be created (Permission denied)!!!\n",
       kAllButImageAndHeader,
       {},
       "a.c",
       false,
       {"hp_file.h"}},
  };
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputThatCannotBeCreated, ::testing::ValuesIn(BlockedCases()),
                         CaseTitle<BlockedCase>);

// A C file whose name is an input of the run (the list, a record's source, by
// any spelling or link) or one of the tool's own files is refused, and the
// file stays byte for byte; the record fails, and its page still goes into
// the image.  A source that is one of the tool's own files is refused too.
struct ProtectedCase : TableCase {
  std::vector<Record> records;
  std::vector<DirEntry> made;        // laid out beside the pages first
  std::vector<std::string> refused;  // C file names the run must not write
  std::string console;               // after the banner
  Builds builds = kEveryBuild;
};

class InputThatAnOutputWouldOverwrite : public ToolTest,
                                        public ::testing::WithParamInterface<ProtectedCase> {};

TEST_P(InputThatAnOutputWouldOverwrite, StaysAndTheRecordFails) {
  const ProtectedCase& c = GetParam();
  if (std::string why = WhyCannotRun(RunOptions(), c.made, 0, c.builds); !why.empty())
    GTEST_SKIP() << why;
  Tree inputs = TwoPages().pages;
  inputs[kList] = ListOf(c.records);
  WriteTree(inputs);
  for (const DirEntry& entry : c.made)
    ASSERT_TRUE(MakeEntry(dir_, entry));
  RunResult run = Run({kList});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, ConsoleText(kBanner + c.console));
  Tree expected = BatchTree(inputs, c.records);
  for (const std::string& name : c.refused) {
    expected.erase(name);
    if (inputs.count(name) != 0)
      expected[name] = inputs.at(name);
  }
  // A refused name of the tool's own holds what the run itself put there.
  const Tree own = BatchTree(inputs, c.records);
  for (const char* name : {"tmp_head", "tmp_con", "hp_merge", "hp_file.h"})
    expected[name] = own.at(name);
  EXPECT_EQ(ReadTree(dir_), expected);
  for (const DirEntry& entry : c.made) {
    EXPECT_TRUE(IsOfKind(Path(entry.name), entry.kind)) << entry.name;
  }
  EXPECT_TRUE(IsSoundImage(Read("hp_merge"), ImageFilesOf(inputs, c.records)));
}

std::vector<ProtectedCase> ProtectedCases() {
  const Record a = TwoPages().records[0];
  const Record b = TwoPages().records[1];
  auto with_c_file = [](Record r, const std::string& c_file) {
    r.c_file = c_file;
    return r;
  };
  auto refused = [](const std::string& name, const std::string& what) {
    return "<ERROR> destination " + name + " would overwrite " + what + "!!!\n" +
           RecordsFailed(1, 2);
  };
  const std::string kInput = "an input of this run";
  const std::string kOwn = "one of the tool's own files";
  Record from_temporary = a;
  from_temporary.file = "tmp_head";
  return {
      {"CFileIsItsOwnSource",
       {with_c_file(a, "a.htm.gz"), b},
       {},
       {"a.htm.gz"},
       refused("a.htm.gz", kInput)},
      // Written first, it would have destroyed the page the next record reads.
      {"CFileIsALaterRecordsSource",
       {with_c_file(a, "b.css.gz"), b},
       {},
       {"b.css.gz"},
       refused("b.css.gz", kInput)},
      {"CFileIsTheList", {with_c_file(a, kList), b}, {}, {kList}, refused(kList, kInput)},
      {"CFileIsTheListSpelledOtherwise",
       {with_c_file(a, "./site.ref"), b},
       {},
       {"./site.ref"},
       refused("./site.ref", kInput)},
      {"CFileLinksToASource",
       {with_c_file(a, "x.c"), b},
       {{"x.c", "b.css.gz", kSymbolicLink}},
       {"x.c"},
       refused("x.c", kInput)},
      {"CFileIsATemporary",
       {with_c_file(a, "tmp_con"), b},
       {},
       {"tmp_con"},
       refused("tmp_con", kOwn)},
      // Not there yet, but the run's own image all the same.
      {"CFileIsTheImageToBe",
       {with_c_file(a, "hp_merge"), b},
       {},
       {"hp_merge"},
       refused("hp_merge", kOwn)},
      // Windows takes names without regard to letter case.
      {"CFileIsTheImageInCapitals",
       {with_c_file(a, "HP_MERGE"), b},
       {},
       {"HP_MERGE"},
       refused("HP_MERGE", kOwn),
       kWindowsBuild},
      {"SourceIsATemporary",
       {from_temporary, b},
       {},
       {},
       "<ERROR> source tmp_head is one of the tool's own files!!!\n" + RecordsFailed(1, 2)},
  };
}

INSTANTIATE_TEST_SUITE_P(Outputs, InputThatAnOutputWouldOverwrite,
                         ::testing::ValuesIn(ProtectedCases()), CaseTitle<ProtectedCase>);

// One of the tool's own files that is, through a link or as a hard link, an
// input of the run by another name: writing it would write into the input.
// The run is refused before anything is written, and every file stays as it
// was.  (The image was once written into the page it linked to.)
struct OwnFileCase : TableCase {
  std::vector<DirEntry> made;  // beside the pages and the list
  std::string console;         // after the banner
};

class OwnFileThatIsAnInput : public ToolTest, public ::testing::WithParamInterface<OwnFileCase> {};

TEST_P(OwnFileThatIsAnInput, RefusesTheRunAndWritesNothing) {
  const OwnFileCase& c = GetParam();
  if (std::string why = WhyCannotRun(RunOptions(), c.made); !why.empty())
    GTEST_SKIP() << why;
  const Site site = TwoPages();
  WriteTree(site.pages);
  Write(kList, ListOf(site.records));
  for (const DirEntry& entry : c.made)
    ASSERT_TRUE(MakeEntry(dir_, entry));
  const Tree before = ReadTree(dir_);
  RunResult run = Run({kList});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, ConsoleText(kBanner + c.console));
  EXPECT_EQ(ReadTree(dir_), before);
  for (const DirEntry& entry : c.made)
    EXPECT_TRUE(IsOfKind(Path(entry.name), entry.kind)) << entry.name;
}

std::vector<OwnFileCase> OwnFileCases() {
  auto refused = [](const std::string& own, const std::string& input) {
    return "<ERROR> " + own + " is the same file as the input " + input + "; nothing written!!!\n";
  };
  return {
      {"ImageLinksToASource",
       {{"hp_merge", "a.htm.gz", kSymbolicLink}},
       refused("hp_merge", "a.htm.gz")},
      {"HeaderLinksToASource",
       {{"hp_file.h", "b.css.gz", kSymbolicLink}},
       refused("hp_file.h", "b.css.gz")},
      {"HeadLinksToASource",
       {{"tmp_head", "a.htm.gz", kSymbolicLink}},
       refused("tmp_head", "a.htm.gz")},
      {"ContentLinksToASource",
       {{"tmp_con", "b.css.gz", kSymbolicLink}},
       refused("tmp_con", "b.css.gz")},
      {"ImageIsAHardLinkOfASource",
       {{"hp_merge", "b.css.gz", kHardLink}},
       refused("hp_merge", "b.css.gz")},
  };
}

INSTANTIATE_TEST_SUITE_P(Outputs, OwnFileThatIsAnInput, ::testing::ValuesIn(OwnFileCases()),
                         CaseTitle<OwnFileCase>);

// The sweep of a killed run's temporaries never takes an input of the run,
// however it is named: a source or a list named like a temporary of one of
// the run's outputs stays, and the run goes through.  (Both were once
// removed before the run read them.)
struct LeftoverNameCase : TableCase {
  std::string list;    // the list's name
  std::string source;  // the first record's source
};

class InputNamedLikeALeftover : public ToolTest,
                                public ::testing::WithParamInterface<LeftoverNameCase> {};

TEST_P(InputNamedLikeALeftover, StaysAndIsRead) {
  const LeftoverNameCase& c = GetParam();
  Site site = TwoPages();
  site.records[0].file = c.source;
  Tree inputs = {{c.source, "alpha page"}, {"b.css.gz", "bravo style"}};
  inputs[c.list] = ListOf(site.records);
  WriteTree(inputs);
  RunResult run = Run({c.list});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, ConsoleText(std::string(kBanner) + kTranslateOk));
  EXPECT_EQ(ReadTree(dir_), BatchTree(inputs, site.records));
}

std::vector<LeftoverNameCase> LeftoverNameCases() {
  return {
      {"SourceNamedLikeACFilesTemporary", kList, "a.c.Ab12Cd.partial"},
      {"ListNamedLikeTheImagesTemporary", "hp_merge.Zz99Zz.partial", "a.htm.gz"},
      {"ListNamedLikeTheHeadersTemporary", "hp_file.h.Ab12Cd.partial", "a.htm.gz"},
  };
}

INSTANTIATE_TEST_SUITE_P(Outputs, InputNamedLikeALeftover, ::testing::ValuesIn(LeftoverNameCases()),
                         CaseTitle<LeftoverNameCase>);

// A record that fails leaves no C file of its name, so the firmware cannot
// compile in the page an earlier run wrote there: a regular file goes, the
// file a link points to goes while the link stays, and what the user may not
// write, or a device, stays.
struct StaleCase : TableCase {
  std::string c_file;
  std::vector<DirEntry> made;  // laid out before the earlier run
  std::string removed;         // the file that must go
  std::string kept;            // a file that must stay as it was, or ""
  bool read_only_after_the_earlier_run;
};

class CFileOfAFailedRecord : public ToolOutputTest,
                             public ::testing::WithParamInterface<StaleCase> {};

TEST_P(CFileOfAFailedRecord, IsGoneUnlessItMayNotBe) {
  const StaleCase& c = GetParam();
  RunOptions options;
  options.unprivileged = c.read_only_after_the_earlier_run;
  if (std::string why = WhyCannotRun(options, c.made); !why.empty())
    GTEST_SKIP() << why;
  ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
  for (const DirEntry& entry : c.made)
    ASSERT_TRUE(MakeEntry(dir_, entry));
  Site site = TwoPages();
  site.records[0].c_file = c.c_file;
  WriteTree(site.pages);
  Write(kList, ListOf(site.records));
  ASSERT_EQ(Run({kList}).exit_status, 0);
  if (c.read_only_after_the_earlier_run) {
    ASSERT_EQ(chmod(Path(c.kept).c_str(), 0444), 0);
  }
  const Tree before = ReadTree(dir_);

  // The page's source is renamed in the list to one that does not exist.
  site.records[0].file = "gone.gz";
  Write(kList, ListOf(site.records));
  RunResult run = Run({kList}, options);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, ConsoleText(std::string(kBanner) +
                                    "<ERROR> source a.htm not exist!!!\n"
                                    "<ERROR> source gone.gz not exist!!!\n" +
                                    RecordsFailed(1, 2)));
  if (!c.removed.empty()) {
    EXPECT_FALSE(PathExists(Path(c.removed))) << c.removed;
  }
  if (!c.kept.empty()) {
    EXPECT_EQ(Read(c.kept), before.at(c.kept));
  }
  for (const DirEntry& entry : c.made) {
    if (entry.name != c.removed) {
      EXPECT_TRUE(IsOfKind(Path(entry.name), entry.kind)) << entry.name;
    }
  }
}

std::vector<StaleCase> StaleCases() {
  return {
      {"RegularFileGoes", "a.c", {}, "a.c", "", false},
      {"LinkTargetGoesAndTheLinkStays",
       "a.c",
       {{"out/a.c", "an earlier C file"}, {"a.c", "out/a.c", kSymbolicLink}},
       "out/a.c",
       "",
       false},
      {"ReadOnlyFileStays", "a.c", {}, "", "a.c", true},
      {"DeviceStays", NullDevice(), {}, "", "", false},
  };
}

INSTANTIATE_TEST_SUITE_P(Outputs, CFileOfAFailedRecord, ::testing::ValuesIn(StaleCases()),
                         CaseTitle<StaleCase>);

// An output name that is a symbolic link is written through: the file it
// points to is replaced, its temporary beside it, and the link stays.  After a
// failure the link stays and the file it points to is as it was.
struct LinkCase : TableCase {
  std::string output;  // made a link to out/OUTPUT, which holds "earlier"
  std::vector<DirEntry> blockers;
  int exit_status;
  std::string console;  // after the banner
  bool replaced;
};

class OutputThatIsALink : public ToolOutputTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(OutputThatIsALink, IsWrittenThrough) {
  const LinkCase& c = GetParam();
  const DirEntry link = {c.output, "out/" + c.output, kSymbolicLink};
  if (std::string why = WhyCannotRun(RunOptions(), {link}); !why.empty())
    GTEST_SKIP() << why;
  const Site site = TwoPages();
  Tree inputs = site.pages;
  inputs[kList] = ListOf(site.records);
  WriteTree(inputs);
  ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
  Write("out/" + c.output, "earlier");
  ASSERT_TRUE(MakeEntry(dir_, link));
  for (const DirEntry& blocker : c.blockers)
    ASSERT_TRUE(MakeEntry(dir_, blocker));
  RunResult run = Run({kList});
  EXPECT_EQ(run.exit_status, c.exit_status);
  EXPECT_EQ(run.output, ConsoleText(kBanner + c.console));
  EXPECT_TRUE(IsOfKind(Path(c.output), kSymbolicLink));
  const Tree complete = BatchTree(inputs, site.records);
  EXPECT_EQ(Read("out/" + c.output), c.replaced ? complete.at(c.output) : "earlier");
  EXPECT_EQ(ReadTree(Path("out")).size(), 1u) << "a temporary left behind";
}

std::vector<LinkCase> LinkCases() {
  return {
      {"CFile", "a.c", {}, 0, kTranslateOk, true},
      {"Image", "hp_merge", {}, 0, kTranslateOk, true},
      {"Header", "hp_file.h", {}, 0, kTranslateOk, true},
      {"ImageWhenTheHeaderFails",
       "hp_merge",
       {{"hp_file.h", "", kDirectory}},
       1,
       "<ERROR> can NOT open a new file: hp_file.h!!!\n"
       "<ERROR> hp_file.h can NOT be created (Is a directory)!!!\n",
       false},
  };
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputThatIsALink, ::testing::ValuesIn(LinkCases()),
                         CaseTitle<LinkCase>);

// A run killed while it writes a C file leaves that C file old or whole, never
// cut short; the temporary it left is cleared away by the next run, which
// leaves a temporary of a name it does not write alone.
TEST_F(ToolOutputTest, RunKilledHalfWayLeavesEachCFileOldOrWhole) {
  const Record big = {"big.htm", "big.gz", "1", "1", "big.c", "big_htm"};
  // The largest page a far array holds: a larger one gets no C file at all.
  const Tree inputs = {{"big.gz", Pattern(65535, 7)}, {kList, Line(big)}};
  WriteTree(inputs);
  Write("big.c", "an earlier C file");
  Write("other.c.Ab12Cd.partial", "not a name this run writes");
  // Killed as soon as the new C file is being written, under whatever name,
  // so that the kill falls while it is.
  RunResult killed = RunProgram(
      "/bin/sh",
      ShellScriptOver("\"$@\" site.ref >/dev/null & tool=$!; "
                      "while kill -0 $tool 2>/dev/null && ! ls big.c.*.partial >/dev/null 2>&1 && "
                      "[ \"$(wc -c <big.c)\" -eq 17 ]; do :; done; "
                      "kill -TERM $tool 2>/dev/null; wait $tool; echo $?",
                      ToolCommand()),
      dir_);
  const Tree complete = BatchTree(inputs, {big});
  const std::string c_file = Read("big.c");
  EXPECT_TRUE(c_file == "an earlier C file" || c_file == complete.at("big.c"))
      << "big.c holds " << c_file.size() << " bytes after the run ended with " << killed.output;

  RunResult next = Run({kList});
  EXPECT_EQ(next.exit_status, 0);
  Tree expected = complete;
  expected["other.c.Ab12Cd.partial"] = "not a name this run writes";
  EXPECT_EQ(ReadTree(dir_), expected);
}

// A temporary that another run holds while it writes it (two runs in two
// directories whose C files are one file) is no killed run's leftover: the
// sweep leaves it, and the run goes through.  The holder is a helper that
// holds it as a live run does: under an advisory lock on POSIX, open without
// delete sharing on Windows.  (The sweep once removed it, and the other run
// then failed to move it into place.)
TEST_F(ToolOutputTest, ALiveTemporaryOfAnotherRunStays) {
  const Site site = TwoPages();
  Tree inputs = site.pages;
  inputs[kList] = ListOf(site.records);
  inputs["a.c.Ab12Cd.partial"] = "another run's temporary";
  WriteTree(inputs);
  RunResult run;
  if (RunsWindowsBuilds()) {
    RunOptions options;
    options.held_open = {"a.c.Ab12Cd.partial"};
    if (std::string why = WhyCannotRun(options); !why.empty())
      GTEST_SKIP() << why;
    run = Run({kList}, options);
  } else {
    run = RunProgram("/bin/sh",
                     ShellScriptOver("flock a.c.Ab12Cd.partial -c 'touch held; "
                                     "while [ ! -e done ]; do sleep 0.01; done' & holder=$!; "
                                     "while [ ! -e held ]; do sleep 0.01; done; "
                                     "\"$@\" site.ref; status=$?; touch done; wait $holder; "
                                     "rm held done; exit $status",
                                     ToolCommand()),
                     dir_);
  }
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, ConsoleText(std::string(kBanner) + kTranslateOk));
  EXPECT_EQ(ReadTree(dir_), BatchTree(inputs, site.records));
}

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

// One page large enough that its C file streams out in blocks, instead of
// going to the disk in one write at its close.
Site LargePage() {
  return Numbered("large", 1, 60000);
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
  const std::string cut_short = "<ERROR> " + output + " can NOT be written (File too large)!!!\n";
  if (output == "hp_file.h")
    return "<ERROR> can NOT open a new file: hp_file.h!!!\n" + cut_short;
  return cut_short;
}

// A full disk: the file size limit makes every write past it fail, so the
// first failing write falls in the output that first outgrows it.
struct FullDiskCase : TableCase {
  Site (*fixture)();
  // The limit: the size a complete run gives the file sized_by, plus delta;
  // sized_by "" means delta alone.
  std::string sized_by;
  long delta;
  // The output whose write fails first; "" when all fit.
  std::string first_failure;
  int exit_status;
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
  RunOptions options;
  options.file_size_limit = limit;
  if (std::string why = WhyCannotRun(options); !why.empty())
    GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(RunEarlierVersion(site));
  const Tree before = ReadTree(dir_);

  Write(kList, inputs.at(kList));
  RunResult run = Run({kList}, options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, c.exit_status);

  Tree expected = before;
  expected[kList] = inputs.at(kList);
  std::vector<std::string> failures;  // output names, in the order they fail
  std::vector<Record> merged;
  unsigned failed_records = 0;
  size_t head_length = 0;
  size_t content_length = 0;
  for (const Record& r : site.records) {
    bool failed = false;
    if (complete.at(r.c_file).size() <= limit) {
      expected[r.c_file] = complete.at(r.c_file);
    } else {
      failures.push_back(r.c_file);
      expected.erase(r.c_file);
      failed = true;
    }
    const size_t page_size = site.pages.at(r.file).size();
    if (content_length + page_size + 1 > limit) {
      failures.push_back("tmp_con");
      failed = true;
    } else if (head_length + kEntrySize > limit) {
      failures.push_back("tmp_head");
      failed = true;
    } else {
      merged.push_back(r);
      content_length += page_size + 1;
      head_length += kEntrySize;
    }
    failed_records += failed ? 1 : 0;
  }
  const Tree merged_tree = BatchTree(inputs, merged);
  expected["tmp_head"] = merged_tree.at("tmp_head");
  expected["tmp_con"] = merged_tree.at("tmp_con");
  // Image and header are moved into place together or not at all.
  const bool merge_fits = kPreambleSize + head_length + content_length <= limit;
  const bool header_fits = merge_fits && complete.at("hp_file.h").size() <= limit;
  if (!merge_fits) {
    failures.push_back("hp_merge");
  } else if (!header_fits) {
    failures.push_back("hp_file.h");
  } else {
    expected["hp_merge"] = merged_tree.at("hp_merge");
    expected["hp_file.h"] = complete.at("hp_file.h");
  }
  EXPECT_EQ(ReadTree(dir_), expected);
  const std::vector<ExpectedEntry> files = ImageFilesOf(inputs, merged);
  EXPECT_TRUE(IsSoundImage(Image(Read("tmp_head"), Read("tmp_con")), files))
      << "tmp_head and tmp_con";
  if (header_fits) {
    EXPECT_TRUE(IsSoundImage(Read("hp_merge"), files));
  }

  // Every shortfall is announced, naming its file and the full disk, and the
  // run ends with the count of the records it could not take.
  EXPECT_EQ(failures.empty() ? "" : failures.front(), c.first_failure) << "limit " << limit;
  std::string console = kBanner;
  for (const std::string& output : failures)
    console += FullDiskMessage(output);
  if (failed_records > 0) {
    console += RecordsFailed(failed_records, static_cast<unsigned>(site.records.size()));
  } else if (header_fits) {
    console += kTranslateOk;
  }
  EXPECT_EQ(run.output, ConsoleText(console));
}

std::vector<FullDiskCase> FullDiskCases() {
  return {
      // A C file alone fails: it is removed, the run goes on, and its end
      // counts the record as failed.
      {"CFileAloneFails", OnePage, "index00.c", -1, "index00.c", 1},
      {"CFileFailsInItsBanner", OnePage, "", 100, "index00.c", 1},
      {"CFileFailsWhileItsItemsStreamOut", LargePage, "", 100000, "large00.c", 1},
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
