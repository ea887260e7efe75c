// Page images built byte by byte, as the format lays them out, for tests that
// read images back or hand a program a broken one.
#ifndef TESTS_BLACKBOX_IMAGE_BYTES_H_
#define TESTS_BLACKBOX_IMAGE_BYTES_H_

#include <stdint.h>

#include <string>
#include <vector>

struct ImagePage {
  std::string name;
  std::string content;
  int16_t is_compressed = 1;
  int16_t be_decompressed = 1;
};

std::string LittleEndian32Bytes(uint32_t value);
std::string LittleEndian16Bytes(int16_t value);

// The 41-byte preamble with the given sizes.
std::string PreambleBytes(uint32_t header_size, uint32_t content_size);

// One 32-byte entry; name is NUL padded, or cut, to the 20-byte field.
std::string EntryBytes(const std::string& name, uint32_t size, uint32_t offset,
                       int16_t is_compressed = 1, int16_t be_decompressed = 1);

// The sound image of pages, in their order, as both writers make it.
std::string ImageBytes(const std::vector<ImagePage>& pages);

// Offset in ImageBytes(pages) of entry index's first byte, and of its file's.
size_t EntryOffset(size_t index);
size_t FileOffset(const std::vector<ImagePage>& pages, size_t index);

#endif  // TESTS_BLACKBOX_IMAGE_BYTES_H_
