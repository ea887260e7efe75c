/*
 * Builds image bytes from the inside out: little-endian numbers go into the preamble and the
 * entries, and those are joined with the content area. The offset functions repeat the same layout
 * arithmetic, so they hold only for images made from the same list of pages.
 */
#include "image_bytes.h"

std::string Le32(uint32_t value) {
  std::string bytes(4, '\0');
  // The low byte goes first: 0x12345678 becomes 78 56 34 12.
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

std::string Le16(uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string Preamble(uint32_t header_size, uint32_t content_size) {
  return std::string(kSignatureAndTag, kSignatureAndTagSize) + Le32(header_size) +
         Le32(content_size);
}

std::string Entry(const std::string& name, uint32_t size, uint32_t offset, int16_t is_compressed,
                  int16_t be_decompressed) {
  std::string field = name.substr(0, kEntryNameSize);
  // A name of 20 bytes or more fills the field and leaves no NUL.
  field.resize(kEntryNameSize, '\0');
  return field + Le32(size) + Le32(offset) + Le16(static_cast<uint16_t>(is_compressed)) +
         Le16(static_cast<uint16_t>(be_decompressed));
}

std::string Image(const std::string& entries, const std::string& contents) {
  // header_size covers preamble and table: two entries give 41 + 64 = 105.
  return Preamble(static_cast<uint32_t>(kPreambleSize + entries.size()),
                  static_cast<uint32_t>(contents.size())) +
         entries + contents;
}

std::string Image(const std::vector<ImagePage>& pages) {
  std::string entries;
  std::string contents;
  for (const ImagePage& page : pages) {
    // The offset is taken before the content is appended, and size leaves out the NUL: pages of 3
    // and 5 bytes start at 0 and 4.
    entries +=
        Entry(page.name, static_cast<uint32_t>(page.content.size()),
              static_cast<uint32_t>(contents.size()), page.is_compressed, page.be_decompressed);
    contents += page.content + '\0';
  }
  return Image(entries, contents);
}

size_t EntryOffset(size_t index) {
  return kPreambleSize + index * kEntrySize;
}

size_t FileOffset(const std::vector<ImagePage>& pages, size_t index) {
  size_t offset = EntryOffset(pages.size());
  for (size_t i = 0; i < index; ++i)
    offset += pages[i].content.size() + 1;
  return offset;
}
