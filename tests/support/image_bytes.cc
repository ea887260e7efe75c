#include "image_bytes.h"

std::string Le32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

std::string Le16(uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string Preamble(uint32_t header_size, uint32_t content_size) {
  return std::string(kImageSignature, kImageSignatureSize) + Le32(header_size) + Le32(content_size);
}

std::string Entry(const std::string& name, uint32_t size, uint32_t offset, int16_t is_compressed,
                  int16_t be_decompressed) {
  return name + std::string(kEntryNameSize - name.size(), '\0') + Le32(size) + Le32(offset) +
         Le16(static_cast<uint16_t>(is_compressed)) + Le16(static_cast<uint16_t>(be_decompressed));
}

std::string Image(const std::string& entries, const std::string& contents) {
  return Preamble(static_cast<uint32_t>(kPreambleSize + entries.size()),
                  static_cast<uint32_t>(contents.size())) +
         entries + contents;
}
