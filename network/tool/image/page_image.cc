/*
 * Turns the preamble and the entries of a page image into bytes and back. Each field is placed at
 * its named offset by the little-endian helpers, so neither struct padding nor the host's byte
 * order reaches the image. The encoders check nothing: a writer uses SetEntryName and ContentFits
 * beforehand to keep names and sizes within their fields. The decoders reject nothing either, but
 * record what they found for the caller to judge.
 */
#include "image/page_image.h"

#include <string.h>

const char kImageSignature[] = "QZT Semiconductor Co., Ltd.";
const char kImageTag[] = "HTML";

// The preamble functions copy and compare whole fields straight from these arrays, so a shorter
// text would be read past its end.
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
  // Shifting the unsigned pattern keeps the sign out of it: -2 becomes 0xFFFE, stored as FE FF.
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
  // The bound matters for a name that fills all 20 bytes without a NUL.
  const size_t name_length = strnlen(entry.name, kEntryNameFieldSize);
  memset(out, 0, kEntryNameFieldSize);
  memcpy(out, entry.name, name_length);
  PutLittleEndian32(out + kEntrySizeOffset, entry.size);
  PutLittleEndian32(out + kEntryOffsetOffset, entry.offset);
  PutLittleEndian16(out + kEntryCompressedOffset, entry.is_compressed);
  PutLittleEndian16(out + kEntryDecompressedOffset, entry.be_decompressed);
}

uint32_t GetLittleEndian32(const unsigned char* p) {
  // Widened before shifting, as a top byte of 0x80 or more would not fit a signed int.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int16_t GetLittleEndian16(const unsigned char* p) {
  const int32_t kSignBit16 = 0x8000;
  const int32_t kRange16 = 0x10000;
  // FE FF gives 65534, and less 65536 that is -2, already in range before the cast.
  int32_t bits = p[0] | p[1] << 8;
  return static_cast<int16_t>(bits >= kSignBit16 ? bits - kRange16 : bits);
}

void DecodeImagePreamble(const unsigned char in[kImageHeaderSize], ImagePreamble* preamble) {
  preamble->signature_ok = memcmp(in, kImageSignature, kSignatureFieldSize) == 0;
  preamble->tag_ok = memcmp(in + kSignatureFieldSize, kImageTag, kTagFieldSize) == 0;
  // Holds until one of the eight size bytes differs. The sizes are decoded regardless, so
  // unfinished ones read as 0x30303030 each.
  preamble->sizes_unfinished = true;
  for (size_t i = kHeaderSizeOffset; i < kImageHeaderSize; ++i) {
    if (in[i] != kSizesPlaceholder)
      preamble->sizes_unfinished = false;
  }
  preamble->header.header_size = GetLittleEndian32(in + kHeaderSizeOffset);
  preamble->header.content_size = GetLittleEndian32(in + kContentSizeOffset);
}

void DecodeFileEntry(const unsigned char in[kFileEntrySize], ImageEntry* entry) {
  memset(entry->name, 0, sizeof entry->name);
  // A field without a NUL gives 20, and the extra byte cleared above ends the name.
  entry->name_length = strnlen(reinterpret_cast<const char*>(in), kEntryNameFieldSize);
  memcpy(entry->name, in, entry->name_length);
  entry->name_padded = true;
  // Has nothing to look at when the name fills the field, so name_padded then stays true.
  for (size_t i = entry->name_length; i < kEntryNameFieldSize; ++i) {
    if (in[i] != 0)
      entry->name_padded = false;
  }
  entry->size = GetLittleEndian32(in + kEntrySizeOffset);
  entry->offset = GetLittleEndian32(in + kEntryOffsetOffset);
  entry->is_compressed = GetLittleEndian16(in + kEntryCompressedOffset);
  entry->be_decompressed = GetLittleEndian16(in + kEntryDecompressedOffset);
}

bool SetEntryName(FileEntry* entry, const char* name) {
  // Cleared before the length is tested, so a refused name leaves no earlier one behind.
  memset(entry->name, 0, kEntryNameFieldSize);
  const size_t length = strlen(name);
  if (length > kEntryNameMax)
    return false;
  memcpy(entry->name, name, length);
  return true;
}

bool ContentFits(uint32_t curr_offset, uint64_t size) {
  const uint64_t kLimit = UINT32_MAX;
  // Testing size alone first keeps the 64-bit sum from wrapping. The 1 is the file's NUL: at
  // offset 0 the largest size that fits is 4294967294.
  return size <= kLimit && curr_offset + size + 1 <= kLimit;
}
