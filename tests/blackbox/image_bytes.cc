/*
 * Builds page images in memory: a preamble, a table of fixed-size entries, then the pages' bytes.
 * The image builder joins what the smaller helpers make. The offset helpers repeat its arithmetic,
 * so a layout change must reach both.
 */
#include "image_bytes.h"

namespace {

// 33 bytes of fixed text and two 4-byte sizes.
const size_t kPreambleSize = 41;
const size_t kEntrySize = 32;
const size_t kNameFieldSize = 20;

}  // namespace

std::string LittleEndian32Bytes(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

std::string LittleEndian16Bytes(int16_t value) {
  uint16_t bits = static_cast<uint16_t>(value);
  return std::string{static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
}

std::string PreambleBytes(uint32_t header_size, uint32_t content_size) {
  // The explicit length keeps the two NULs inside the literal, where a plain C string would end at
  // the first.
  return std::string("QZT Semiconductor Co., Ltd.\0HTML\0", 33) + LittleEndian32Bytes(header_size) +
         LittleEndian32Bytes(content_size);
}

std::string EntryBytes(const std::string& name, uint32_t size, uint32_t offset,
                       int16_t is_compressed, int16_t be_decompressed) {
  std::string field = name.substr(0, kNameFieldSize);
  field.resize(kNameFieldSize, '\0');
  return field + LittleEndian32Bytes(size) + LittleEndian32Bytes(offset) +
         LittleEndian16Bytes(is_compressed) + LittleEndian16Bytes(be_decompressed);
}

std::string ImageBytes(const std::vector<ImagePage>& pages) {
  std::string table;
  std::string content;
  for (const ImagePage& page : pages) {
    table +=
        EntryBytes(page.name, static_cast<uint32_t>(page.content.size()),
                   static_cast<uint32_t>(content.size()), page.is_compressed, page.be_decompressed);
    content += page.content;
    // The closing NUL is not in the entry's size but moves the next offset: pages of 3 and 5 bytes
    // start at 0 and 4.
    content += '\0';
  }
  return PreambleBytes(static_cast<uint32_t>(kPreambleSize + table.size()),
                       static_cast<uint32_t>(content.size())) +
         table + content;
}

size_t EntryOffset(size_t index) {
  return kPreambleSize + index * kEntrySize;
}

size_t FileOffset(const std::vector<ImagePage>& pages, size_t index) {
  // With two pages the files start at 41 + 2 * 32 = 105.
  size_t offset = EntryOffset(pages.size());
  for (size_t i = 0; i < index; ++i)
    offset += pages[i].content.size() + 1;
  return offset;
}
