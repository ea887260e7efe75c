/*
 * Pins the byte layout of the image format in both directions: encoders are checked against byte
 * strings spelled out by hand, decoders against raw bytes that a test puts together. The expected
 * strings carry explicit lengths because they hold NULs in the middle. A table in between walks
 * ContentFits along the edge of the 32-bit range.
 */
#include "image/page_image.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "image_bytes.h"

namespace {

// Taking the size explicitly keeps embedded NULs, so a comparison covers the padding as well.
std::string Bytes(const unsigned char* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

TEST(PageImage, HeaderLayoutIsLittleEndianAtFixedOffsets) {
  ImageHeader header = {0x11223344u, 0xA0B0C0D0u};
  unsigned char out[kImageHeaderSize];
  EncodeImageHeader(header, out);
  // The first text is 27 characters and its NUL, "HTML" is 4 and its NUL: 28 + 5 = 33, where the
  // two sizes begin.
  std::string expected("QZT Semiconductor Co., Ltd.\0HTML\0", 33);
  expected += std::string("\x44\x33\x22\x11\xD0\xC0\xB0\xA0", 8);
  EXPECT_EQ(Bytes(out, sizeof out), expected);
  EXPECT_EQ(kHeaderSizeOffset, 33u);
  EXPECT_EQ(kContentSizeOffset, 37u);
}

TEST(PageImage, EntryLayoutWithNegativeFlags) {
  FileEntry entry;
  ASSERT_TRUE(SetEntryName(&entry, "index.htm"));
  entry.size = 0x01020304u;
  entry.offset = 11;
  entry.is_compressed = 1;
  // As 16 bits in two's complement, -2 is 0xFFFE, which is stored low byte first as FE FF.
  entry.be_decompressed = -2;
  unsigned char out[kFileEntrySize];
  EncodeFileEntry(entry, out);
  std::string expected("index.htm", 9);
  // The 9 characters of the name and 11 NULs fill the 20-byte name field; 4 + 4 + 2 + 2 bytes of
  // numbers follow.
  expected += std::string(11, '\0');
  expected += std::string("\x04\x03\x02\x01\x0B\x00\x00\x00\x01\x00\xFE\xFF", 12);
  EXPECT_EQ(Bytes(out, sizeof out), expected);
}

TEST(PageImage, NameOf19BytesKeepsOneNulAnd20IsRefused) {
  FileEntry entry;
  ASSERT_TRUE(SetEntryName(&entry, "abcdefghijklmnopqrs"));
  entry.size = entry.offset = 0;
  entry.is_compressed = entry.be_decompressed = 0;
  unsigned char out[kFileEntrySize];
  EncodeFileEntry(entry, out);
  EXPECT_EQ(Bytes(out, 20), std::string("abcdefghijklmnopqrs\0", 20));

  // A refused name leaves the entry with an empty name, not with the first part of the long one or
  // the name set before.
  EXPECT_FALSE(SetEntryName(&entry, "abcdefghijklmnopqrst"));
  EXPECT_EQ(entry.name[0], '\0');
}

TEST(PageImage, EncodedNameStopsAtFirstNul) {
  FileEntry entry;
  memset(&entry, 0, sizeof entry);
  // Leaves "stale" behind the NUL inside the field; the encoder must write zeros there instead of
  // passing old bytes into the image.
  memcpy(entry.name, "a.b\0stale", 9);
  unsigned char out[kFileEntrySize];
  EncodeFileEntry(entry, out);
  EXPECT_EQ(Bytes(out, 20), std::string("a.b") + std::string(17, '\0'));
}

// Offset, size and one NUL must add up to at most 0xFFFFFFFF: 1 + 0xFFFFFFFD + 1 is that exactly
// and fits, one byte more does not.
TEST(PageImage, ContentFitsIn32Bits) {
  struct Case {
    uint32_t curr_offset;
    uint64_t size;
    bool fits;
  } cases[] = {
      {0, 0, true},
      {0, 0xFFFFFFFEull, true},   // content area of exactly 2^32 - 1 bytes
      {0, 0xFFFFFFFFull, false},  // its NUL would not fit
      {1, 0xFFFFFFFDull, true},
      {1, 0xFFFFFFFEull, false},
      {0, 0x100000000ull, false},  // the size field cannot hold it
      {0xFFFFFFFFu, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContentFits(c.curr_offset, c.size), c.fits) << c.curr_offset << " + " << c.size;
  }
}

TEST(ImageDecodeTest, DecodesSignedFlagsAndANameThatFillsItsField) {
  const std::string with_nul = Entry("index.htm", 0x01020304u, 11, -1, 32767);
  ImageEntry entry;
  DecodeFileEntry(reinterpret_cast<const unsigned char*>(with_nul.data()), &entry);
  EXPECT_STREQ(entry.name, "index.htm");
  EXPECT_EQ(entry.name_length, 9u);
  EXPECT_TRUE(entry.name_padded);
  EXPECT_EQ(entry.size, 0x01020304u);
  EXPECT_EQ(entry.offset, 11u);
  EXPECT_EQ(entry.is_compressed, -1);
  EXPECT_EQ(entry.be_decompressed, 32767);

  // Twenty characters leave no NUL in the field, so the decoded name needs room for one of its
  // own. With nothing behind the name, it still counts as padded.
  const std::string full = Entry("abcdefghijklmnopqrst", 0, 0);
  DecodeFileEntry(reinterpret_cast<const unsigned char*>(full.data()), &entry);
  EXPECT_STREQ(entry.name, "abcdefghijklmnopqrst");
  EXPECT_EQ(entry.name_length, kEntryNameFieldSize);
  EXPECT_TRUE(entry.name_padded);

  // The name ends at the first NUL, and the "old.htm" behind it is what makes name_padded false.
  const std::string tail = Entry(std::string("new\0old.htm", 11), 0, 0);
  DecodeFileEntry(reinterpret_cast<const unsigned char*>(tail.data()), &entry);
  EXPECT_STREQ(entry.name, "new");
  EXPECT_FALSE(entry.name_padded);

  // The sizes hold eight ASCII '0' characters here, not zero bytes, and the decoder reports that
  // as unfinished.
  const std::string preamble = std::string("QZT Semiconductor Co., Ltd.\0HTML\0", 33) + "00000000";
  ImagePreamble decoded;
  DecodeImagePreamble(reinterpret_cast<const unsigned char*>(preamble.data()), &decoded);
  EXPECT_TRUE(decoded.signature_ok);
  EXPECT_TRUE(decoded.tag_ok);
  EXPECT_TRUE(decoded.sizes_unfinished);
}

}  // namespace
