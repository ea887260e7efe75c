/*
 * Exercises the POSIX side of the stream functions on real files, links and pipes made in a
 * scratch directory. Each test first makes the names it needs, then checks what opens, what a
 * stream reads or writes, and in places which errno a refusal leaves.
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
  // Both openers have the same signature, so one loop holds them to the same rules.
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
    // No one writes to this pipe, so a plain blocking open for reading would hang the test here.
    EXPECT_EQ(open_file(Path("pipe").c_str()), nullptr);
  }
}

// A name that is a link fails, whatever it leads to; links on the way to the
// name are followed as ever.
TEST_F(StreamIoTest, ReadingWithoutALinkRefusesOnlyALinkAtTheNameItself) {
  Write("page", "abc");
  ASSERT_EQ(symlink("page", Path("link").c_str()), 0);
  // This link leads back to the scratch directory, so here/page reaches page through a link in the
  // middle of the path.
  ASSERT_EQ(symlink(".", Path("here").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  uint64_t length = 0;
  FILE* stream = OpenForReadingNoLink(Path("here/page").c_str(), &length);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(fgetc(stream), 'a');
  EXPECT_TRUE(CloseChecked(stream));
  const struct {
    const char* name;
    int error;
  } refused[] = {{"link", ELOOP}, {"pipe", EINVAL}, {"missing", ENOENT}, {".", EINVAL}};
  for (const auto& name : refused) {
    // Cleared so that the error of the name before cannot pass for this one's.
    errno = 0;
    EXPECT_EQ(OpenForReadingNoLink(Path(name.name).c_str(), &length), nullptr) << name.name;
    EXPECT_EQ(errno, name.error) << name.name;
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
  ASSERT_TRUE(CloseChecked(stream));
  // Nothing was written, so the mode "wb" alone emptied the file.
  EXPECT_EQ(Read("out"), "");

  // Without a reader the open would wait forever; it must fail at once.
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  errno = 0;
  EXPECT_EQ(OpenOutput(Path("pipe").c_str(), "wb"), nullptr);
  EXPECT_EQ(errno, ENXIO);
}

}  // namespace
