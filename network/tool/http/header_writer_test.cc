#include "header_writer.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "scratch_dir_test.h"
#include "reference_list.h"

namespace {

// The header names itself in its banner, so it is written by its plain name in
// the scratch directory, as the tool writes it in the working directory.
class HeaderWriterTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    ASSERT_NE(getcwd(old_dir_, sizeof old_dir_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(old_dir_), 0);
    ScratchDirTest::TearDown();
  }

  // Writes the header from list content.  Returns FileHeaderCreate's result and
  // puts what it printed into *printed.
  int CreateHeader(const std::string& list, std::string* printed) {
    Write("list.ref", list);
    FILE* fp_ref = OpenReferenceList("list.ref");
    EXPECT_NE(fp_ref, nullptr);
    if (fp_ref == nullptr)
      return -1;
    ReferenceRecord record;
    testing::internal::CaptureStdout();
    int result = FileHeaderCreate("hp_file.h", fp_ref, &record);
    fflush(stdout);
    *printed = testing::internal::GetCapturedStdout();
    fclose(fp_ref);
    return result;
  }

  char old_dir_[4096];
};

// The expected text is written with LF; the file has CR LF on every host.
std::string WithCrLf(const std::string& text) {
  std::string converted;
  for (char c : text) {
    if (c == '\n')
      converted += '\r';
    converted += c;
  }
  return converted;
}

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
  std::string printed;
  ASSERT_EQ(CreateHeader(kList, &printed), 1);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(Read("hp_file.h"), expected);

  // A second run over the same list, replacing the first file, writes it again.
  ASSERT_EQ(CreateHeader(kList, &printed), 1);
  EXPECT_EQ(Read("hp_file.h"), expected);
  EXPECT_FALSE(PathExists("hp_file.h.partial"));
}

TEST_F(HeaderWriterTest, EmptyListGivesOnlyTheClosingRow) {
  std::string printed;
  ASSERT_EQ(CreateHeader(" \r\n", &printed), 1);
  EXPECT_EQ(Read("hp_file.h"), WithCrLf(std::string(kBanner) + "/* include file */\n" +
                                        kTableOpening + kTableClosing));
}

TEST_F(HeaderWriterTest, HeaderThatCannotBeCreatedIsReported) {
  Write("hp_file.h", "earlier header");
  ASSERT_EQ(mkdir("hp_file.h.partial", 0755), 0);
  std::string printed;
  EXPECT_EQ(CreateHeader(kList, &printed), 0);
  EXPECT_EQ(printed, "<ERROR> can NOT open a new file: hp_file.h!!!\n");
  EXPECT_EQ(Read("hp_file.h"), "earlier header");
}

TEST_F(HeaderWriterTest, HeaderThatCannotReplaceTheOldOneIsReported) {
  ASSERT_EQ(mkdir("hp_file.h", 0755), 0);
  std::string printed;
  EXPECT_EQ(CreateHeader(kList, &printed), 0);
  EXPECT_EQ(printed,
            "<ERROR> can NOT replace hp_file.h: " + std::string(strerror(EISDIR)) + "!!!\n");
  struct stat info;
  ASSERT_EQ(stat("hp_file.h", &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_FALSE(PathExists("hp_file.h.partial"));
}

// Runs FileHeaderCreate over list.ref in a child whose files may not grow past
// limit bytes.  Returns its result, or -1, and puts what it printed into
// *printed: the child prints into a pipe, which the limit does not bind.
int CreateHeaderWithSizeLimit(rlim_t limit, std::string* printed) {
  int output[2];
  if (pipe(output) != 0)
    return -1;
  fflush(stdout);
  pid_t child = fork();
  if (child < 0)
    return -1;
  if (child == 0) {
    close(output[0]);
    dup2(output[1], STDOUT_FILENO);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit size_limit = {limit, limit};
    FILE* fp_ref = OpenReferenceList("list.ref");
    if (fp_ref == NULL || setrlimit(RLIMIT_FSIZE, &size_limit) != 0)
      _exit(2);
    ReferenceRecord record;
    int result = FileHeaderCreate("hp_file.h", fp_ref, &record);
    fflush(stdout);
    _exit(result);
  }
  close(output[1]);
  char buffer[256];
  ssize_t got;
  while ((got = read(output[0], buffer, sizeof buffer)) > 0) {
    printed->append(buffer, static_cast<size_t>(got));
  }
  close(output[0]);
  int status;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

TEST_F(HeaderWriterTest, FullDiskLeavesTheEarlierHeader) {
  // A short header fails when the close flushes it, a long one in a write.
  std::string long_list;
  for (int i = 0; i < 100; ++i)
    long_list += "index.htm index.htm.gz 1 1 index.c index_htm\n";
  for (const std::string& list : {std::string(kList), long_list}) {
    Write("hp_file.h", "earlier header");
    Write("list.ref", list);
    std::string printed;
    EXPECT_EQ(CreateHeaderWithSizeLimit(200, &printed), 0);
    EXPECT_EQ(printed,
              "<ERROR> can NOT write hp_file.h: " + std::string(strerror(EFBIG)) + "!!!\n");
    EXPECT_EQ(Read("hp_file.h"), "earlier header");
    EXPECT_FALSE(PathExists("hp_file.h.partial"));
  }
}

}  // namespace
