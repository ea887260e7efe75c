#include "http/header_writer.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "child_process.h"
#include "http/run_plan.h"
#include "sample_bytes.h"
#include "scratch_dir_test.h"

namespace {

// The header names itself in its banner, so it is written by its plain name in
// the scratch directory, as the tool writes it in the working directory.
class HeaderWriterTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    EnterDir();
  }

  // Writes list content as list.ref and the header from it, moved into place,
  // in a child run with options.  The exit status is FileHeaderCreate's
  // result, the output what it printed.
  RunResult CreateHeader(const std::string& list, const RunOptions& options = RunOptions()) {
    Write("list.ref", list);
    return RunFunction(
        [] {
          FILE* fp_ref = OpenReferenceList("list.ref");
          RunPlan plan;
          StartRunPlan(&plan);
          if (fp_ref == NULL || !MakeRunPlan(fp_ref, &plan))
            return 2;
          fclose(fp_ref);
          Replacement header;
          int result = FileHeaderCreate("hp_file.h", plan, &header);
          FreeRunPlan(&plan);
          return result == 1 && CommitReplacement(&header, kCommitAtomically) ? 1 : 0;
        },
        dir_, options);
  }

  // The files in the scratch directory: no temporary may be left among them.
  size_t FileCount() {
    return ReadTree(dir_).size();
  }
};

// The expected text is written with LF; the file has CR LF on every host.

const char kBanner[] =
    "/******************************************************************************/\n"
    "/* Module Name: hp_file.h                                                     */\n"
    "/* Description: This is the header file for all html files.                   */\n"
    "/* History:     QZT:Created                    2/27/03    Version 0.1 */\n"
    "/******************************************************************************/\n"
    "\n\n";

const char kTableOpening[] =
    "\n\n/* HTML static file */\n"
    "struct HTTPS_FileStaticTable HTTPS_FileIndex[] =\n"
    "{\n";

const char kTableClosing[] =
    "    { \"\", NULL, 0 }\n"
    "};\n"
    "\n\n/* End of hp_file.h */\n";

// Page names of 9, 12, 11 and 13 characters against the 12 column; array names
// of 9, 23 (already upper case), 22 and 30 against the 23 column; one invalid
// record in the middle; a Ctrl-Z with a record behind it at the end.
const char kList[] =
    "index.htm index.htm.gz 1 1 index.c index_htm\r\n"
    "twelve_chars twelve.gz 1 1 twelve.c UPPER_CASE_ARRAY_NAME23\r\n"
    "page_name_of_20_char long.gz 1 1 long.c long_htm\r\n"
    "eleven_char eleven.gz 0 0 eleven.c array_name_of_22_chars\r\n"
    "thirteen_char thirteen.gz 1 0 thirteen.c an_array_name_of_30_characters\r\n"
    "\x1a"
    "late.htm late.gz 1 1 late.c late_htm\r\n";

TEST_F(HeaderWriterTest, WritesIncludesAndTableOfTheValidRecords) {
  const std::string expected =
      WithCrLf(std::string(kBanner) +
               "/* include file */\n"
               "#include \"index.c\"\n"
               "#include \"twelve.c\"\n"
               "#include \"eleven.c\"\n"
               "#include \"thirteen.c\"\n" +
               kTableOpening +
               "    { \"index.htm\",    index_htm,               INDEX_HTM_LEN },\n"
               "    { \"twelve_chars\", UPPER_CASE_ARRAY_NAME23, UPPER_CASE_ARRAY_NAME23_LEN },\n"
               "    { \"eleven_char\",  array_name_of_22_chars,  ARRAY_NAME_OF_22_CHARS_LEN },\n"
               "    { \"thirteen_char\", an_array_name_of_30_characters, "
               "AN_ARRAY_NAME_OF_30_CHARACTERS_LEN },\n" +
               kTableClosing);
  RunResult run = CreateHeader(kList);
  ASSERT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(Read("hp_file.h"), expected);

  // A second run over the same list, replacing the first file, writes it again.
  ASSERT_EQ(CreateHeader(kList).exit_status, 1);
  EXPECT_EQ(Read("hp_file.h"), expected);
  EXPECT_EQ(FileCount(), 2u) << "a temporary left behind";
}

TEST_F(HeaderWriterTest, EmptyListGivesOnlyTheClosingRow) {
  ASSERT_EQ(CreateHeader(" \r\n").exit_status, 1);
  EXPECT_EQ(Read("hp_file.h"), WithCrLf(std::string(kBanner) + "/* include file */\n" +
                                        kTableOpening + kTableClosing));
}

// Whatever stops the header, the first line is the fixed "<ERROR> can NOT open
// a new file: NAME!!!", and the reason follows on a line of its own.
TEST_F(HeaderWriterTest, HeaderThatCannotBeMadeIsReportedAndTheEarlierOneStays) {
  std::string long_list;
  for (int i = 0; i < 100; ++i)
    long_list += "index.htm index.htm.gz 1 1 index.c index_htm\n";
  const std::string kCannotOpen = "<ERROR> can NOT open a new file: hp_file.h!!!\n";
  RunOptions full_disk;
  full_disk.file_size_limit = 200;
  RunOptions read_only_directory;
  read_only_directory.unprivileged = true;
  struct Case {
    const char* what;
    std::string list;
    RunOptions options;
    bool read_only;
    std::string reason;
  } cases[] = {
      // A short header fails when the close flushes it, a long one in a write.
      {"full disk at the close", kList, full_disk, false,
       "<ERROR> hp_file.h can NOT be written (" + std::string(strerror(EFBIG)) + ")!!!\n"},
      {"full disk in a write", long_list, full_disk, false,
       "<ERROR> hp_file.h can NOT be written (" + std::string(strerror(EFBIG)) + ")!!!\n"},
      {"no temporary beside it", kList, read_only_directory, true,
       "<ERROR> hp_file.h can NOT be created (" + std::string(strerror(EACCES)) + ")!!!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("hp_file.h", "earlier header");
    // As root the run is another user's, for whom the mode counts.
    if (c.read_only) {
      ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    }
    RunResult run = CreateHeader(c.list, c.options);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, kCannotOpen + c.reason);
    EXPECT_EQ(Read("hp_file.h"), "earlier header");
    EXPECT_EQ(FileCount(), 2u) << "a temporary left behind";
  }
}

TEST_F(HeaderWriterTest, HeaderNameTakenByADirectoryIsReported) {
  ASSERT_EQ(mkdir("hp_file.h", 0755), 0);
  RunResult run = CreateHeader(kList);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output,
            "<ERROR> can NOT open a new file: hp_file.h!!!\n"
            "<ERROR> hp_file.h can NOT be created (" +
                std::string(strerror(EISDIR)) + ")!!!\n");
  struct stat info;
  ASSERT_EQ(stat("hp_file.h", &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(FileCount(), 1u) << "a temporary left behind";
}

}  // namespace
