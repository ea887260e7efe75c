/*
 * Exercises the stream openers on real files in a scratch directory, with named pipes as the case
 * where a careless open would hang.
 */
#include "io/stream_io.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scratch_dir_test.h"

namespace {

class StreamIoTest : public ScratchDirTest {};

TEST_F(StreamIoTest, OpensOnlyExistingRegularFiles) {
  Write("page", "abc");
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  // One table runs identical checks on both openers, so they must agree on what they refuse.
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
    // The pipe has no writer: a blocking read-only open would hang the test here.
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
  // Nothing is written this time, so the empty file shows that opening alone drops "old+".
  stream = OpenOutput(Path("out").c_str(), "wb");
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(CloseChecked(stream));
  EXPECT_EQ(Read("out"), "");

  // Without a reader the open would wait forever; it must fail at once.
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  // Cleared so that a stale errno cannot satisfy the ENXIO check.
  errno = 0;
  EXPECT_EQ(OpenOutput(Path("pipe").c_str(), "wb"), nullptr);
  EXPECT_EQ(errno, ENXIO);
}

}  // namespace
