#include "pagepak/packer.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "child_process.h"
#include "image_bytes.h"
#include "scratch_dir_test.h"

namespace {

std::string StreamBytes(FILE* stream) {
  std::string bytes;
  if (fflush(stream) != 0 || fseek(stream, 0, SEEK_SET) != 0) {
    ADD_FAILURE() << "cannot rewind";
    return bytes;
  }
  int c;
  while ((c = fgetc(stream)) != EOF)
    bytes.push_back(static_cast<char>(c));
  return bytes;
}

class PackerTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    PAGEPAK_StartContentArea();
    stream_ = tmpfile();
    ASSERT_NE(stream_, nullptr);
  }
  void TearDown() override {
    fclose(stream_);
    ScratchDirTest::TearDown();
  }
  FILE* stream_ = nullptr;
};

TEST_F(PackerTest, HeadEntriesCutTheLastExtensionAndChainOffsets) {
  ASSERT_EQ(PAGEPAK_AddHead(stream_, "index.html.gz", 10, 1), 0);
  ASSERT_EQ(PAGEPAK_AddHead(stream_, "a.b.c.d", 5, -2), 0);
  ASSERT_EQ(PAGEPAK_AddHead(stream_, "abcdefghijklmnopqrs.z", 0x01020304u, 1), 0);
  EXPECT_EQ(StreamBytes(stream_), Entry("index.html", 10, 0, 1, 1) + Entry("a.b.c", 5, 11, -2, -2) +
                                      Entry("abcdefghijklmnopqrs", 0x01020304u, 17, 1, 1));
  EXPECT_EQ(PAGEPAK_NextContentOffset(), 17u + 0x01020304u + 1u);
}

TEST_F(PackerTest, BodyCopiesAcrossBlocksAndAddsNul) {
  // One byte past a whole block, so that a short last read is copied too.
  std::string content;
  for (size_t i = 0; i < 1024 * 1024 + 1; ++i)
    content.push_back(static_cast<char>(i * 7));
  Write("big.js.gz", content);
  Write("empty.js.gz", "");
  uint32_t copied = 1;
  ASSERT_EQ(PAGEPAK_AddBody(stream_, Path("big.js.gz").c_str(), &copied), kBodyAdded);
  EXPECT_EQ(copied, content.size());
  ASSERT_EQ(PAGEPAK_AddBody(stream_, Path("empty.js.gz").c_str(), &copied), kBodyAdded);
  EXPECT_EQ(copied, 0u);
  EXPECT_EQ(StreamBytes(stream_), content + std::string(2, '\0'));
}

TEST_F(PackerTest, BodyLeavesOutWhatCannotBeOpened) {
  // In a child, whose output is what the two calls print, then what they
  // returned and the count they left; the stream is flushed before it ends.
  RunResult run = RunFunction(
      [this] {
        uint32_t copied = 1;
        const int gone = PAGEPAK_AddBody(stream_, Path("gone.htm.gz").c_str(), &copied);
        const int directory = PAGEPAK_AddBody(stream_, dir_.c_str(), &copied);
        printf("%s %s, copied %u\n", gone == kBodySourceUnopened ? "unopened" : "other",
               directory == kBodySourceUnopened ? "unopened" : "other",
               static_cast<unsigned>(copied));
        return fflush(stream_);
      },
      dir_);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "PAGEPAK_AddBody(): cannot open file " + Path("gone.htm.gz") + "!\n" +
                            "PAGEPAK_AddBody(): cannot open file " + dir_ + "!\n" +
                            "unopened unopened, copied 0\n");
  EXPECT_EQ(StreamBytes(stream_), "");
}

TEST_F(PackerTest, BodyStopsWhereTheContentAreaWouldOverflow) {
  // A copy that grew since it was listed: only what still fits, with its NUL,
  // goes in, so the content area stays within 32 bits.
  Write("grown.css.gz", "0123456789");
  FILE* head = tmpfile();
  ASSERT_NE(head, nullptr);
  ASSERT_EQ(PAGEPAK_AddHead(head, "earlier.htm.gz", UINT32_MAX - 5, 1), 0);
  fclose(head);
  ASSERT_EQ(PAGEPAK_NextContentOffset(), UINT32_MAX - 4);
  uint32_t copied = 0;
  ASSERT_EQ(PAGEPAK_AddBody(stream_, Path("grown.css.gz").c_str(), &copied), kBodyAdded);
  EXPECT_EQ(copied, 3u);
  EXPECT_EQ(StreamBytes(stream_), std::string("012\0", 4));
}

}  // namespace
