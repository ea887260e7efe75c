// Fault injection for pagepak, black-box: full disks, copies that cannot be
// read, a log taken by a named pipe, and names with blanks, non-ASCII bytes and
// leading dots.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "image_bytes.h"
#include "image_check.h"
#include "sample_bytes.h"
#include "scratch_dir_test.h"

namespace {

const int kPagepakFailed = 255;  // pagepak's -1

// The sizes pagepak leaves in its head file until the run is complete.
const char kSizesPlaceholder[] = "00000000";

std::string FullDiskText() {
  return strerror(EFBIG);
}

// Every message in text that begins with prefix, up to its line end, in order;
// a message may follow other text on its line.
std::vector<std::string> Messages(const std::string& text, const std::string& prefix) {
  std::vector<std::string> messages;
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
    const size_t end = text.find('\n', at);
    messages.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return messages;
}

void MakeFifo(const std::string& path) {
  ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
}

const char kPakHead[] = "pagepak_head.tmp";
const char kPakBody[] = "pagepak_body.tmp";
const char kPakLog[] = "pagepak_log.log";

const uint64_t kSafetyLimit = kSafetyFileSizeLimit;

// Where the log's first copy line starts: behind the time line and the rule.
const size_t kLogOpeningSize = 18 + 24 + 2 + 46 + 2;

struct Copy {
  std::string name;  // as it lies in the directory
  std::string content;
};

std::vector<ImageFile> PackedFilesOf(const std::vector<Copy>& copies) {
  std::vector<ImageFile> files;
  for (const Copy& copy : copies)
    files.push_back({copy.name.substr(0, copy.name.rfind('.')), copy.content, 1, 1});
  return files;
}

// Three copies with 20-byte names: the head (137 bytes) is outgrown by the
// body (183), and that by the log (218).
std::vector<Copy> ThreeCopies() {
  return {{"aaaaaaaaaaaa.html.gz", Pattern(60, 1)},
          {"bbbbbbbbbbbb.html.gz", Pattern(60, 2)},
          {"cccccccccccc.html.gz", Pattern(60, 3)}};
}

// A copy that goes to the body in blocks while the run is still going on.
std::vector<Copy> LargeCopy() {
  return {{"big.html.gz", Pattern(100000, 4)}, {"late.css.gz", "after the big one"}};
}

struct PagepakFullDiskCase {
  const char* title;
  std::vector<Copy> (*fixture)();
  uint64_t limit;
  const char* failing;  // the output reported, or NULL when all fit
};

void PrintTo(const PagepakFullDiskCase& c, std::ostream* out) {
  *out << c.title;
}

class PagepakFullDisk : public ScratchDirTest,
                        public ::testing::WithParamInterface<PagepakFullDiskCase> {};

// A failed run ends with -1 after naming the file, and its head keeps the
// placeholder sizes, so the unfinished image cannot pass for a sound one;
// only when the log alone fails are head and body already complete.
TEST_P(PagepakFullDisk, FailureIsNamedAndImageNeverPassesForSound) {
  const PagepakFullDiskCase& c = GetParam();
  const std::vector<Copy> copies = c.fixture();
  for (const Copy& copy : copies)
    Write(copy.name, copy.content);
  RunOptions options;
  options.file_size_limit = c.limit;
  const RunResult result = RunProgram(PAGEPAK_PATH, {}, dir_, options);
  EXPECT_EQ(result.signal, 0);

  const std::string head = Read(kPakHead);
  const std::string body = Read(kPakBody);
  const std::string log = Read(kPakLog);
  for (const std::string* output : {&head, &body, &log}) {
    EXPECT_LE(output->size(), c.limit);
  }
  const std::vector<std::string> failures = Messages(result.output, "Write file ");
  if (c.failing == NULL) {
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_TRUE(failures.empty()) << result.output;
  } else {
    EXPECT_EQ(result.exit_status, kPagepakFailed) << result.output;
    const std::string message =
        std::string("Write file ") + c.failing + " fail! (" + FullDiskText() + ")";
    EXPECT_EQ(failures, std::vector<std::string>({message})) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - message.size() - 1), message + "\n");
  }
  const bool image_complete = c.failing == NULL || strcmp(c.failing, kPakLog) == 0;
  if (image_complete) {
    EXPECT_TRUE(IsSoundImage(head + body, PackedFilesOf(copies)));
  } else {
    EXPECT_FALSE(IsSoundImage(head + body, PackedFilesOf(copies)));
    if (head.size() >= kPreambleSize) {
      EXPECT_EQ(head.substr(33, 8), kSizesPlaceholder);
    }
  }
}

std::vector<PagepakFullDiskCase> PagepakFullDiskCases() {
  return {
      {"HeadFailsInThePreamble", ThreeCopies, 40, kPakHead},
      {"HeadFailsInTheEntries", ThreeCopies, 100, kPakHead},
      {"HeadFailsAtItsLastByte", ThreeCopies, 136, kPakHead},
      {"BodyFailsWithTheHeadJustFitting", ThreeCopies, 137, kPakBody},
      {"BodyFailsAtItsLastNul", ThreeCopies, 182, kPakBody},
      {"LogFailsInItsOpening", ThreeCopies, 183, kPakLog},
      {"LogFailsAtItsLastByte", ThreeCopies, 217, kPakLog},
      {"EverythingFitsExactly", ThreeCopies, 218, NULL},
      {"BodyFailsWhileCopying", LargeCopy, 4096, kPakBody},
      {"BodyFailsAtTheNulBehindACopy", LargeCopy, 100000, kPakBody},
  };
}

std::string PagepakFullDiskTitle(const ::testing::TestParamInfo<PagepakFullDiskCase>& info) {
  return info.param.title;
}

INSTANTIATE_TEST_SUITE_P(Limits, PagepakFullDisk, ::testing::ValuesIn(PagepakFullDiskCases()),
                         PagepakFullDiskTitle);

class PagepakFaultTest : public ScratchDirTest {};

// The image's 32-bit fields cannot hold a file over 4 GiB.  A sparse file
// takes no disk space, and pagepak may add none: it leaves the file out.
TEST_F(PagepakFaultTest, SparseFileOver4GiBIsLeftOut) {
  const uint64_t kHugeSize = (1ull << 32) + 1;
  const std::string huge = Path("huge.htm.gz");
  Write("a.htm.gz", "alpha page");
  Write("b.css.gz", "bravo style");
  WriteFileOrDie(huge, "");
  ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(kHugeSize)), 0);
  struct stat info;
  ASSERT_EQ(stat(huge.c_str(), &info), 0);
  if (static_cast<uint64_t>(info.st_blocks) * 512 > kSafetyLimit)
    GTEST_SKIP() << "the file system here keeps no sparse files";
  RunOptions options;
  options.file_size_limit = kSafetyLimit;

  RunResult result = RunProgram(PAGEPAK_PATH, {}, dir_, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output,
            "Check file a.htm.gz...compression file.\n"
            "Check file b.css.gz...compression file.\n"
            "Check file huge.htm.gz...file is too large (max 4294967295 bytes).\n");
  EXPECT_TRUE(IsSoundImage(Read(kPakHead) + Read(kPakBody),
                           {{"a.htm", "alpha page", 1, 1}, {"b.css", "bravo style", 1, 1}}));
  ASSERT_EQ(stat(huge.c_str(), &info), 0);
  EXPECT_EQ(static_cast<uint64_t>(info.st_size), kHugeSize);
  EXPECT_LE(static_cast<uint64_t>(info.st_blocks) * 512, kSafetyLimit);
}

// Copies the listing shows but that cannot be read as regular files: each is
// reported by name and gets no entry, and the run ends well.  A copy deleted
// between listing and copying is a dangling link here: listed, then not
// opened.
TEST_F(PagepakFaultTest, CopiesThatCannotBeReadGetNoEntry) {
  Write("a.js.gz", "first");
  Write("locked.css.gz", "mode 0000");
  ASSERT_EQ(chmod(Path("locked.css.gz").c_str(), 0), 0);
  ASSERT_EQ(symlink("deleted.html.gz", Path("gone.html.gz").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", Path("zero.htm.gz").c_str()), 0);
  Write("z.js.gz", "last");
  RunOptions options;
  options.unprivileged = true;
  options.file_size_limit = kSafetyLimit;
  const RunResult result = RunProgram(PAGEPAK_PATH, {}, dir_, options);

  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output,
            "Check file a.js.gz...compression file.\n"
            "Check file gone.html.gz...PAGEPAK_AddBody(): cannot open file gone.html.gz!\n"
            "compression file.\n"
            "Check file locked.css.gz...PAGEPAK_AddBody(): cannot open file locked.css.gz!\n"
            "compression file.\n"
            "Check file z.js.gz...compression file.\n"
            "Check file zero.htm.gz...PAGEPAK_AddBody(): cannot open file zero.htm.gz!\n"
            "compression file.\n");
  EXPECT_TRUE(IsSoundImage(Read(kPakHead) + Read(kPakBody),
                           PackedFilesOf({{"a.js.gz", "first"}, {"z.js.gz", "last"}})));
  const std::string log = Read(kPakLog);
  ASSERT_GE(log.size(), kLogOpeningSize);
  EXPECT_EQ(log.substr(kLogOpeningSize),
            "a.js - compression file 5.\r\n"
            "gone.html - compression file 0.\r\n"
            "locked.css - compression file 9.\r\n"
            "z.js - compression file 4.\r\n"
            "zero.htm - compression file 0.\r\n");
}

// pagepak's log taken by a named pipe that no one reads: it cannot be
// created, and the run ends at once instead of waiting for a reader.
TEST_F(PagepakFaultTest, LogThatIsANamedPipeFailsWithoutWaiting) {
  Write("a.js.gz", "first");
  MakeFifo(Path(kPakLog));
  const RunResult result = RunProgram(PAGEPAK_PATH, {}, dir_);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, kPagepakFailed);
  EXPECT_EQ(result.output, "Create file pagepak_log.log fail!\n");
  struct stat info;
  ASSERT_EQ(lstat(Path(kPakLog).c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Directory entries are taken byte for byte: blanks, UTF-8 and Latin-1 bytes.
// A leading dot is the name's first ".", so ".hidden.html.gz" has the type
// text "hidden.html.gz", which is no known type, and ".html.gz" is a copy of
// the page ".html".
TEST_F(PagepakFaultTest, BlanksNonAsciiAndLeadingDotsFollowTheNameRules) {
  const std::vector<Copy> packed = {{".html.gz", "dot page"},
                                    {"caf\xc3\xa9.htm.gz", "utf-8"},
                                    {"my page.html.gz", "blank"},
                                    {"\xe9t\xe9.css.gz", "latin-1"}};
  for (const Copy& copy : packed)
    Write(copy.name, copy.content);
  Write(".hidden.html.gz", "not a known type");
  const RunResult result = RunProgram(PAGEPAK_PATH, {}, dir_);

  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output,
            "Check file .hidden.html.gz...Pass ... \n"
            "Check file .html.gz...compression file.\n"
            "Check file caf\xc3\xa9.htm.gz...compression file.\n"
            "Check file my page.html.gz...compression file.\n"
            "Check file \xe9t\xe9.css.gz...compression file.\n");
  EXPECT_TRUE(IsSoundImage(Read(kPakHead) + Read(kPakBody), PackedFilesOf(packed)));
  const std::string log = Read(kPakLog);
  ASSERT_GE(log.size(), kLogOpeningSize);
  EXPECT_EQ(log.substr(kLogOpeningSize),
            ".html - compression file 8.\r\n"
            "caf\xc3\xa9.htm - compression file 5.\r\n"
            "my page.html - compression file 5.\r\n"
            "\xe9t\xe9.css - compression file 7.\r\n");
}

}  // namespace
