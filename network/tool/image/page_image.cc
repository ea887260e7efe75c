#include "image/page_image.h"

#include <string.h>

const char kImageSignature[] = "QZT Semiconductor Co., Ltd.";
const char kImageTag[] = "HTML";

static_assert(sizeof(kImageSignature) == kSignatureFieldSize, "signature field holds text and NUL");
static_assert(sizeof(kImageTag) == kTagFieldSize, "tag field holds text and NUL");
static_assert(kImageHeaderSize == 41, "preamble length is fixed by the server");

void PutLittleEndian32(unsigned char* p, uint32_t value) {
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
  p[2] = static_cast<unsigned char>(value >> 16);
  p[3] = static_cast<unsigned char>(value >> 24);
}

void PutLittleEndian16(unsigned char* p, int16_t value) {
  uint16_t bits = static_cast<uint16_t>(value);
  p[0] = static_cast<unsigned char>(bits);
  p[1] = static_cast<unsigned char>(bits >> 8);
}

void EncodeImageHeader(const ImageHeader& header, unsigned char out[kImageHeaderSize]) {
  memcpy(out, kImageSignature, kSignatureFieldSize);
  memcpy(out + kSignatureFieldSize, kImageTag, kTagFieldSize);
  PutLittleEndian32(out + kHeaderSizeOffset, header.header_size);
  PutLittleEndian32(out + kContentSizeOffset, header.content_size);
}

void EncodeFileEntry(const FileEntry& entry, unsigned char out[kFileEntrySize]) {
  const size_t name_length = strnlen(entry.name, kEntryNameFieldSize);
  memset(out, 0, kEntryNameFieldSize);
  memcpy(out, entry.name, name_length);
  PutLittleEndian32(out + kEntrySizeOffset, entry.size);
  PutLittleEndian32(out + kEntryOffsetOffset, entry.offset);
  PutLittleEndian16(out + kEntryCompressedOffset, entry.is_compressed);
  PutLittleEndian16(out + kEntryDecompressedOffset, entry.be_decompressed);
}

bool SetEntryName(FileEntry* entry, const char* name) {
  memset(entry->name, 0, kEntryNameFieldSize);
  const size_t length = strlen(name);
  if (length > kEntryNameMax) return false;
  memcpy(entry->name, name, length);
  return true;
}

bool ContentFits(uint32_t curr_offset, uint64_t size) {
  const uint64_t kLimit = UINT32_MAX;
  return size <= kLimit && curr_offset + size + 1 <= kLimit;
}
