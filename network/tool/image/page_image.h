// Page image: the one binary file that carries a set of static web files to the
// server.  Both programs write it, and pageimg reads it back (image_reader.h).
//
// All integers are little-endian; offsets count from the start of the image.
//
//   ImageHeader, 41 bytes at offset 0:
//      0  28  signature  "QZT Semiconductor Co., Ltd." and one NUL
//     28   5  tag        "HTML" and one NUL
//     33   4  header_size   41 + 32 * entries: where the content area begins
//     37   4  content_size  length of the content area
//   FileEntry, 32 bytes each, from offset 41, in the order the files were added:
//      0  20  name       at most 19 bytes, NUL padded to the end of the field
//     20   4  size       length of the file's content
//     24   4  offset     start of the content, counted from the content area
//     28   2  is_compressed    signed
//     30   2  be_decompressed  signed
//   The content area, at header_size: for every entry in table order its `size`
//   bytes and one NUL, so an empty file still takes one byte.
//
// There is no entry count: it is (header_size - 41) / 32.  pagepak writes '0'
// bytes where the two sizes go until its run patches them in, so an image
// left by a failed run shows it was never finished.
#ifndef NETWORK_TOOL_IMAGE_PAGE_IMAGE_H_
#define NETWORK_TOOL_IMAGE_PAGE_IMAGE_H_

#include <stddef.h>
#include <stdint.h>

extern const char kImageSignature[];  // 27 characters
extern const char kImageTag[];        // 4 characters

const size_t kSignatureFieldSize = 28;  // the text and its NUL
const size_t kTagFieldSize = 5;         // the text and its NUL
const size_t kSizeFieldSize = 4;
const size_t kHeaderSizeOffset = kSignatureFieldSize + kTagFieldSize;  // 33
const size_t kContentSizeOffset = kHeaderSizeOffset + kSizeFieldSize;  // 37
const size_t kImageHeaderSize = kContentSizeOffset + kSizeFieldSize;   // 41

const size_t kEntryNameFieldSize = 20;
const size_t kEntryNameMax = kEntryNameFieldSize - 1;  // keeps one NUL in the field
const size_t kFileEntrySize = 32;
const size_t kFlagFieldSize = 2;
const size_t kEntrySizeOffset = kEntryNameFieldSize;                              // 20
const size_t kEntryOffsetOffset = kEntrySizeOffset + kSizeFieldSize;              // 24
const size_t kEntryCompressedOffset = kEntryOffsetOffset + kSizeFieldSize;        // 28
const size_t kEntryDecompressedOffset = kEntryCompressedOffset + kFlagFieldSize;  // 30

const char kSizesPlaceholder = '0';

struct ImageHeader {
  uint32_t header_size;
  uint32_t content_size;
};

struct FileEntry {
  char name[kEntryNameFieldSize];
  uint32_t size;
  uint32_t offset;
  int16_t is_compressed;
  int16_t be_decompressed;
};

// Stores value at p as 4 little-endian bytes.
void PutLittleEndian32(unsigned char* p, uint32_t value);

// Stores value at p as 2 little-endian bytes, two's complement.
void PutLittleEndian16(unsigned char* p, int16_t value);

// Writes the 41 bytes of the preamble into out.
void EncodeImageHeader(const ImageHeader& header, unsigned char out[kImageHeaderSize]);

// Writes the 32 bytes of an entry into out; name bytes after its first NUL
// are written as NUL.
void EncodeFileEntry(const FileEntry& entry, unsigned char out[kFileEntrySize]);

// The 4 little-endian bytes at p.
uint32_t GetLittleEndian32(const unsigned char* p);

// The 2 little-endian bytes at p, two's complement.
int16_t GetLittleEndian16(const unsigned char* p);

struct ImagePreamble {
  bool signature_ok;      // the signature text and its NUL
  bool tag_ok;            // "HTML" and its NUL
  bool sizes_unfinished;  // the sizes still hold pagepak's placeholder "00000000"
  ImageHeader header;
};

// Reads the 41 bytes of a preamble as EncodeImageHeader writes them, and
// says which of its fixed parts hold what they must.
void DecodeImagePreamble(const unsigned char in[kImageHeaderSize], ImagePreamble* preamble);

// An entry as read back.  The name is NUL-ended here even when its field
// holds none, which its name_length of kEntryNameFieldSize then tells.
struct ImageEntry {
  char name[kEntryNameFieldSize + 1];
  size_t name_length;
  bool name_padded;  // every byte of the field after the name is NUL
  uint32_t size;
  uint32_t offset;
  int16_t is_compressed;
  int16_t be_decompressed;
};

// Reads the 32 bytes of an entry as EncodeFileEntry writes them.
void DecodeFileEntry(const unsigned char in[kFileEntrySize], ImageEntry* entry);

// Copies name into the entry's name field, NUL padded.  Returns false, leaving
// the field empty, when name is longer than kEntryNameMax.
bool SetEntryName(FileEntry* entry, const char* name);

// Returns true when a file of size bytes still fits behind curr_offset: its
// size, its offset and the content area with it and its NUL all within 32 bits.
bool ContentFits(uint32_t curr_offset, uint64_t size);

#endif  // NETWORK_TOOL_IMAGE_PAGE_IMAGE_H_
