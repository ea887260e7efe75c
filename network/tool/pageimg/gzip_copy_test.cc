#include "pageimg/gzip_copy.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <string>
#include <vector>

#include "sample_bytes.h"

namespace {

std::string Copy(int level, const std::string& page) {
  GzipCompressor compressor;
  EXPECT_TRUE(StartGzipCompressor(level, &compressor));
  std::vector<unsigned char> copy(GzipCopyBound(compressor, page.size()));
  const size_t length = MakeGzipCopy(compressor, page.data(), page.size(), copy.data());
  EndGzipCompressor(&compressor);
  return std::string(copy.begin(), copy.begin() + static_cast<ptrdiff_t>(length));
}

// The header is all that could make one page give two copies: no flags (so
// no name and no comment), no time, and a system byte that stays the same.
TEST(GzipCopyTest, TheHeaderHoldsNoNameAndNoTimeAtEveryLevel) {
  for (int level = kGzipFastestLevel; level <= kGzipSmallestLevel; ++level) {
    SCOPED_TRACE(level);
    const std::string copy = Copy(level, "<html>a page</html>");
    ASSERT_GE(copy.size(), 18u);
    // Magic, DEFLATE, no flags, a time of 0.
    EXPECT_EQ(copy.substr(0, 8), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8));
    // The extra flags say "fastest" or "slowest" only as the level does.
    const char extra_flags = level == 1 ? 4 : level >= 8 ? 2 : 0;
    EXPECT_EQ(copy[8], extra_flags);
    // An unknown system, whatever system made it.
    EXPECT_EQ(static_cast<unsigned char>(copy[9]), 0xFF);
  }
}

// The bound is what the copy is made in: a page that cannot shrink must still
// fit, and read back whole.
TEST(GzipCopyTest, EveryPageFitsItsBoundAndReadsBack) {
  const std::string pages[] = {"", "x", Incompressible(100000), std::string(1 << 20, 'a')};
  for (const std::string& page : pages) {
    SCOPED_TRACE(page.size());
    for (int level : {kGzipFastestLevel, kGzipSmallestLevel}) {
      const std::string copy = Copy(level, page);
      ASSERT_FALSE(copy.empty());
      std::string back(page.size(), '\0');
      libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
      size_t got = 0;
      EXPECT_EQ(libdeflate_gzip_decompress(decompressor, copy.data(), copy.size(), &back[0],
                                           back.size(), &got),
                LIBDEFLATE_SUCCESS);
      libdeflate_free_decompressor(decompressor);
      EXPECT_EQ(got, page.size());
      EXPECT_TRUE(back == page);
    }
  }
}

}  // namespace
