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

// The signature and the tag with their NULs, the first bytes of every image.
const char kImageSignature[] = "QZT Semiconductor Co., Ltd.\0HTML\0";
const size_t kImageSignatureSize = sizeof kImageSignature - 1;  // without the literal's NUL
const size_t kPreambleSize = 41;
const size_t kEntrySize = 32;
const size_t kEntryNameSize = 20;

std::string Le32(uint32_t value);
std::string Le16(uint16_t value);

std::string Preamble(uint32_t header_size, uint32_t content_size);

// One entry; name must be shorter than its field.
std::string Entry(const std::string& name, uint32_t size, uint32_t offset, int16_t is_compressed,
                  int16_t be_decompressed);

// The image whose entry table is entries and whose content area is contents.
std::string Image(const std::string& entries, const std::string& contents);

#endif  // TESTS_SUPPORT_IMAGE_BYTES_H_
