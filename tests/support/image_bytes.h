// Page image bytes built by hand for expected outputs, with the layout written
// out here rather than taken from the code under test: the 41-byte preamble
// (signature and tag, each NUL-ended, then header_size and content_size), the
// 32-byte entries (NUL-padded 20-byte name, size, offset, two signed 16-bit
// flags) and the content area, every number little-endian.
#ifndef TESTS_SUPPORT_IMAGE_BYTES_H_
#define TESTS_SUPPORT_IMAGE_BYTES_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// The signature and the tag with their NULs, the first bytes of every image.
const char kSignatureAndTag[] = "QZT Semiconductor Co., Ltd.\0HTML\0";
const size_t kSignatureAndTagSize = sizeof kSignatureAndTag - 1;  // without the literal's NUL
const size_t kPreambleSize = 41;
const size_t kEntrySize = 32;
const size_t kEntryNameSize = 20;

std::string Le32(uint32_t value);
std::string Le16(uint16_t value);

std::string Preamble(uint32_t header_size, uint32_t content_size);

// One entry; name is NUL padded, or cut, to the 20-byte field.
std::string Entry(const std::string& name, uint32_t size, uint32_t offset,
                  int16_t is_compressed = 1, int16_t be_decompressed = 1);

// The image whose entry table is entries and whose content area is contents.
std::string Image(const std::string& entries, const std::string& contents);

// One file of an image, with its flags.
struct ImagePage {
  std::string name;
  std::string content;
  int16_t is_compressed = 1;
  int16_t be_decompressed = 1;
};

// The sound image of pages, in their order, as both writers make it.
std::string Image(const std::vector<ImagePage>& pages);

// Where in Image(pages) entry index begins, and where its file's bytes do.
size_t EntryOffset(size_t index);
size_t FileOffset(const std::vector<ImagePage>& pages, size_t index);

#endif  // TESTS_SUPPORT_IMAGE_BYTES_H_
