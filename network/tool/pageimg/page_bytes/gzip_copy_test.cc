#include "pageimg/page_bytes/gzip_copy.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <string>
#include <vector>

#include "case_table.h"
#include "pageimg/page_bytes/gzip_header.h"
#include "sample_bytes.h"
#include "scratch_dir_test.h"

namespace {

std::string CopyWith(GzipCompressor* compressor, const std::string& page, bool* by_zopfli = NULL) {
  std::vector<unsigned char> copy(GzipCopyBound(*compressor, page.size()));
  bool zopfli = false;
  const size_t length = MakeGzipCopy(*compressor, page.data(), page.size(), copy.data(), &zopfli);
  if (by_zopfli != NULL)
    *by_zopfli = zopfli;
  EndGzipCompressor(compressor);
  return std::string(copy.begin(), copy.begin() + static_cast<ptrdiff_t>(length));
}

std::string Copy(int level, const std::string& page) {
  GzipCompressor compressor;
  EXPECT_TRUE(StartGzipCompressor(level, &compressor));
  return CopyWith(&compressor, page);
}

std::string BestCopy(const std::string& page, int iterations = kDefaultZopfliIterations,
                     bool* by_zopfli = NULL) {
  GzipCompressor compressor;
  EXPECT_TRUE(StartBestGzipCompressor(iterations, &compressor));
  return CopyWith(&compressor, page, by_zopfli);
}

// What libdeflate reads back from copy; the test fails when it finds it broken.
std::string Gunzip(const std::string& copy, size_t size) {
  std::string back(size, '\0');
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  size_t got = 0;
  EXPECT_EQ(libdeflate_gzip_decompress(decompressor, copy.data(), copy.size(), &back[0],
                                       back.size(), &got),
            LIBDEFLATE_SUCCESS);
  libdeflate_free_decompressor(decompressor);
  back.resize(got);
  return back;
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
      EXPECT_TRUE(Gunzip(copy, page.size()) == page);
    }
  }
}

// The best copy is Zopfli's stream behind the header and trailer of
// libdeflate's smallest level, when that is smaller: every page reads back,
// one header for both, and never more bytes than level 12 gives.
TEST(GzipCopyTest, TheBestCopyIsNeverLargerThanTheSmallestLevelsAndHasItsHeader) {
  const struct {
    const char* name;
    std::string page;
    bool zopfli_smaller;  // Zopfli is known to win on it
  } cases[] = {
      {"empty", "", false},
      {"one byte", "x", false},
      {"incompressible", Incompressible(20000), false},
      {"repetitive", std::string(20000, 'a') + Pattern(500) + std::string(5000, 'b'), true},
      {"text", Pattern(30000), true},
      // Level 12 wins on it by a byte: Zopfli's longer stream must not be kept.
      {"the example's style sheet", ReadFileOrAddFailure(EXAMPLE_SITE_DIR "/style.css"), false},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const std::string smallest = Copy(kGzipSmallestLevel, test_case.page);
    bool by_zopfli = false;
    const std::string best = BestCopy(test_case.page, kDefaultZopfliIterations, &by_zopfli);
    EXPECT_TRUE(Gunzip(best, test_case.page.size()) == test_case.page);
    EXPECT_EQ(best.substr(0, 10), smallest.substr(0, 10));
    EXPECT_LE(best.size(), smallest.size());
    EXPECT_EQ(by_zopfli, best.size() < smallest.size());
    if (test_case.zopfli_smaller) {
      EXPECT_LT(best.size(), smallest.size());
    }
    // The same page, the same bytes.
    EXPECT_TRUE(BestCopy(test_case.page) == best);
  }
}

// More iterations are Zopfli's work, and each count gives a copy of its own
// that still reads back.
TEST(GzipCopyTest, ZopflisIterationsAreTaken) {
  const std::string page = Pattern(30000);
  const std::string once = BestCopy(page, 1);
  const std::string more = BestCopy(page, 30);
  EXPECT_TRUE(Gunzip(once, page.size()) == page);
  EXPECT_TRUE(Gunzip(more, page.size()) == page);
  EXPECT_FALSE(more == once);
  EXPECT_LE(more.size(), once.size());
}

struct ExpandCase : TableCase {
  std::string copy;
  size_t limit;
  GzipExpansion expansion;
  std::string page;  // when expanded
};

class ExpandGzipCopyTest : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandGzipCopyTest, GivesThePageOrWhatFailed) {
  const ExpandCase& c = GetParam();
  std::string page = "left from before";
  EXPECT_EQ(ExpandGzipCopy(c.copy.data(), c.copy.size(), c.limit, &page), c.expansion);
  EXPECT_TRUE(page == c.page) << page.size();
}

const size_t kNoLimit = 1 << 30;
const std::string kLarge(1 << 20, 'a');

INSTANTIATE_TEST_SUITE_P(
    Copies, ExpandGzipCopyTest,
    ::testing::Values(
        ExpandCase{
            {"OneMember"}, Copy(12, "<p>a page</p>"), kNoLimit, kGzipExpanded, "<p>a page</p>"},
        ExpandCase{{"EmptyPage"}, Copy(12, ""), kNoLimit, kGzipExpanded, ""},
        // As the tests make copies without a compressor, over one block.
        ExpandCase{{"StoredBlocks"}, StoredGzip(kLarge), kNoLimit, kGzipExpanded, kLarge},
        ExpandCase{{"MembersInTurn"},
                   Copy(1, "first, ") + Copy(12, "second"),
                   kNoLimit,
                   kGzipExpanded,
                   "first, second"},
        // The last member's trailer states 1 byte: the room grows past it.
        ExpandCase{{"LargeMemberBeforeASmallOne"},
                   Copy(1, kLarge) + Copy(1, "b"),
                   kNoLimit,
                   kGzipExpanded,
                   kLarge + "b"},
        ExpandCase{
            {"TrailingBytesIgnored"}, Copy(12, "page") + "\n", kNoLimit, kGzipExpanded, "page"},
        ExpandCase{{"TrailingMagicIsAMemberCutShort"},
                   Copy(12, "page") + "\x1f\x8b",
                   kNoLimit,
                   kGzipBroken,
                   ""},
        ExpandCase{{"CutShort"}, Copy(12, "page").substr(0, 15), kNoLimit, kGzipBroken, ""},
        ExpandCase{{"NotGzip"}, "<p>plain</p>", kNoLimit, kGzipNotGzip, ""},
        ExpandCase{{"Empty"}, "", kNoLimit, kGzipNotGzip, ""},
        ExpandCase{{"AtTheLimit"}, Copy(12, kLarge), kLarge.size(), kGzipExpanded, kLarge},
        ExpandCase{{"OverTheLimit"}, Copy(12, kLarge), kLarge.size() - 1, kGzipTooLarge, ""}),
    CaseTitle<ExpandCase>);

// Bytes that may or may not be a copy: only a gzip member's header, with room
// for its trailer, makes one.
struct HeaderCase : TableCase {
  std::string bytes;
  bool gzip;
};

class GzipHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(GzipHeaderTest, TellsACopyByItsHeader) {
  EXPECT_EQ(BeginsAsGzip(GetParam().bytes.data(), GetParam().bytes.size()), GetParam().gzip);
}

// A copy's bytes with the one at index set to value.
std::string CopyWithByte(size_t index, char value) {
  std::string copy = Copy(12, "page");
  copy[index] = value;
  return copy;
}

const std::string kHeaderOnly = Copy(12, "").substr(0, kGzipHeaderSize + kGzipTrailerSize - 1);

INSTANTIATE_TEST_SUITE_P(
    Copies, GzipHeaderTest,
    ::testing::Values(HeaderCase{{"ACopyMadeHere"}, Copy(12, "<p>a page</p>"), true},
                      HeaderCase{{"AnEmptyPagesCopy"}, Copy(1, ""), true},
                      HeaderCase{{"StoredBlocks"}, StoredGzip(""), true},
                      // FNAME: a copy made by gzip without -n.
                      HeaderCase{{"ANamedMember"}, CopyWithByte(3, 0x08), true},
                      HeaderCase{{"PlainText"}, "notgzip", false}, HeaderCase{{"Empty"}, "", false},
                      HeaderCase{{"TheMagicAlone"}, "\x1f\x8b", false},
                      HeaderCase{{"NoRoomForTheTrailer"}, kHeaderOnly, false},
                      HeaderCase{{"AnotherMethod"}, CopyWithByte(2, 0x07), false},
                      HeaderCase{{"AReservedFlag"}, CopyWithByte(3, 0x20), false},
                      HeaderCase{
                          {"TheMagicReversed"}, CopyWithByte(0, static_cast<char>(0x8b)), false}),
    CaseTitle<HeaderCase>);

}  // namespace
