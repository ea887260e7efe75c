/*
 * Runs the stream helpers on real files, directories and pipes in a scratch directory. Each stream
 * is closed before its file is read back, because buffered bytes are sure to be in the file only
 * after a flush.
 */
#include "stream_io.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "blackbox.h"

namespace {

class StreamIoTest : public ScratchDirTest {};

TEST_F(StreamIoTest, OpensOnlyExistingRegularFiles) {
  Write("page", "abc");
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  // Both openers must refuse the same things, so one loop puts them through the same checks.
  FILE* (*const openers[])(const char*) = {OpenExistingForUpdate, OpenForReading};
  for (auto open_file : openers) {
    FILE* stream = open_file(Path("page").c_str());
    ASSERT_NE(stream, nullptr);
    uint64_t length = 0;
    EXPECT_TRUE(StreamLength(stream, &length));
    EXPECT_EQ(length, 3u);
    EXPECT_TRUE(CloseChecked(stream));

    EXPECT_EQ(open_file(Path("missing").c_str()), nullptr);
    EXPECT_EQ(open_file(dir_.c_str()), nullptr);
    EXPECT_EQ(open_file(Path("pipe").c_str()), nullptr);
  }
}

TEST_F(StreamIoTest, OutputsTruncateOrAppendAndNeverWaitForAPipe) {
  Write("out", "old");
  FILE* stream = OpenOutput(Path("out").c_str(), "ab");
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(WriteAll(stream, "+", 1));
  ASSERT_TRUE(CloseChecked(stream));
  EXPECT_EQ(Read("out"), "old+");
  stream = OpenOutput(Path("out").c_str(), "wb");
  ASSERT_NE(stream, nullptr);
  // Nothing was written in between, so the empty file shows that opening with "wb" truncates by
  // itself.
  ASSERT_TRUE(CloseChecked(stream));
  EXPECT_EQ(Read("out"), "");

  // Without a reader the open would wait forever; it must fail at once.
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  // Cleared so that an ENXIO found afterwards can only come from this open.
  errno = 0;
  EXPECT_EQ(OpenOutput(Path("pipe").c_str(), "wb"), nullptr);
  EXPECT_EQ(errno, ENXIO);
}

TEST_F(StreamIoTest, ReplacementAppearsOnlyWhenCommitted) {
  Write("out", "old");
  char temp_path[kPathBufferSize];
  FILE* stream = CreateReplacement(Path("out").c_str(), temp_path);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(WriteAll(stream, "new", 3));
  ASSERT_TRUE(CloseChecked(stream));
  // The new bytes are complete and closed by now, yet they sit in the temporary file until the
  // commit renames it.
  EXPECT_EQ(Read("out"), "old");
  ASSERT_TRUE(CommitReplacement(temp_path, Path("out").c_str()));
  EXPECT_EQ(Read("out"), "new");
  EXPECT_FALSE(PathExists(temp_path));
}

// A regular file cannot be renamed over a directory, so the commit fails and must remove its
// temporary file while the directory keeps its content.
TEST_F(StreamIoTest, FailedCommitKeepsTheDirectoryInPlace) {
  ASSERT_EQ(mkdir(Path("out").c_str(), 0700), 0);
  Write("out/keep", "x");
  char temp_path[kPathBufferSize];
  FILE* stream = CreateReplacement(Path("out").c_str(), temp_path);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(CloseChecked(stream));
  EXPECT_FALSE(CommitReplacement(temp_path, Path("out").c_str()));
  EXPECT_EQ(Read("out/keep"), "x");
  EXPECT_FALSE(PathExists(temp_path));
}

}  // namespace
