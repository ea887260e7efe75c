/*
 * Checks CopyBlocks and CompareBlocks with sources in memory and a temporary stream. Sizes just
 * past a multiple of kBlockSize make the last block a partial one, where counts and offsets go
 * wrong most easily. Each test gets its own stream and pair of blocks from the fixture; copies are
 * read back from that stream, while the comparison test fills it first and uses it as a source.
 */
#include "io/block_copy.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <memory>
#include <string>

#include "sample_bytes.h"

namespace {

// The source only points into bytes, so the string must outlive it and stay unchanged.
MemorySource SourceOf(const std::string& bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

// The rewind is needed for more than position: a stream just written to must be repositioned
// before it may be read.
std::string Contents(FILE* stream) {
  rewind(stream);
  std::string bytes;
  // An int keeps EOF distinct from a byte of value 0xFF.
  int c;
  while ((c = getc(stream)) != EOF)
    bytes += static_cast<char>(c);
  return bytes;
}

class BlockCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = tmpfile();
    ASSERT_NE(out_, nullptr);
  }
  void TearDown() override {
    fclose(out_);
  }

  FILE* out_ = nullptr;
  // On the heap, because two blocks take 2 MiB.
  std::unique_ptr<Block[]> blocks_{new Block[2]};
};

TEST_F(BlockCopyTest, CopiesUpToTheSizeAskedOverSeveralBlocks) {
  const std::string bytes = Pattern(2 * kBlockSize + 100);
  MemorySource source = SourceOf(bytes);
  // Asks for 2097242 bytes: two full blocks and 90 bytes. Ten stay unread, so the source must not
  // count as short.
  const BlockCopy copy = CopyBlocks(ReadMemoryBlock, &source, bytes.size() - 10, out_, &blocks_[0]);
  EXPECT_EQ(copy.copied, bytes.size() - 10);
  EXPECT_FALSE(copy.source_short);
  EXPECT_FALSE(copy.write_failed);
  EXPECT_EQ(Contents(out_), bytes.substr(0, bytes.size() - 10));
}

TEST_F(BlockCopyTest, ASourceThatEndsEarlyIsCopiedWholeAndSaysSo) {
  const std::string bytes = Pattern(kBlockSize + 5);
  MemorySource source = SourceOf(bytes);
  const BlockCopy copy = CopyBlocks(ReadMemoryBlock, &source, 3 * kBlockSize, out_, &blocks_[0]);
  EXPECT_EQ(copy.copied, bytes.size());
  EXPECT_TRUE(copy.source_short);
  EXPECT_EQ(Contents(out_), bytes);
}

TEST_F(BlockCopyTest, AFailedWriteStopsTheCopy) {
  // A stream opened for reading only refuses every write.
  FILE* unwritable = fopen("/dev/null", "rb");
  ASSERT_NE(unwritable, nullptr);
  const std::string bytes = Pattern(100);
  MemorySource source = SourceOf(bytes);
  const BlockCopy copy =
      CopyBlocks(ReadMemoryBlock, &source, bytes.size(), unwritable, &blocks_[0]);
  fclose(unwritable);
  EXPECT_TRUE(copy.write_failed);
  EXPECT_EQ(copy.copied, 0u);
}

TEST_F(BlockCopyTest, ComparesAStreamWithMemoryAndFindsTheFirstDifference) {
  const std::string bytes = Pattern(2 * kBlockSize + 3);
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), out_), bytes.size());
  const struct {
    size_t changed_at;  // bytes.size() for none
    // The last case, offset 1048593, lies in the second block, so an offset counted from that
    // block's start would show as 17.
    BlockCompare expected;
  } cases[] = {{bytes.size(), kBlocksSame}, {0, kBlocksDiffer}, {kBlockSize + 17, kBlocksDiffer}};
  for (const auto& c : cases) {
    std::string other = bytes;
    if (c.changed_at < other.size())
      other[c.changed_at] ^= 1;
    rewind(out_);
    MemorySource memory = SourceOf(other);
    uint64_t first_difference = 0;
    EXPECT_EQ(CompareBlocks(ReadStreamBlock, out_, ReadMemoryBlock, &memory, bytes.size(),
                            blocks_.get(), &first_difference),
              c.expected);
    if (c.expected == kBlocksDiffer) {
      EXPECT_EQ(first_difference, c.changed_at);
    }
  }
}

TEST_F(BlockCopyTest, ASourceShorterThanTheComparisonIsShort) {
  const std::string bytes = Pattern(kBlockSize + 1);
  // Only the last byte is missing, so the first blocks match and the second read falls short.
  const std::string cut = bytes.substr(0, bytes.size() - 1);
  MemorySource longer = SourceOf(bytes);
  MemorySource shorter = SourceOf(cut);
  uint64_t first_difference = 0;
  EXPECT_EQ(CompareBlocks(ReadMemoryBlock, &longer, ReadMemoryBlock, &shorter, bytes.size(),
                          blocks_.get(), &first_difference),
            kBlocksShort);
}

}  // namespace
