/*
 * Judges a gzip member by its size and first four bytes alone; nothing is inflated.
 */
#include "pageimg/page_bytes/gzip_header.h"

namespace {

const unsigned char kMagic[] = {0x1F, 0x8B};
const unsigned char kDeflateMethod = 8;
// FLG's bits 5 to 7, which no writer may set.
const unsigned char kReservedFlags = 0xE0;

}  // namespace

bool BeginsAsGzip(const void* bytes, size_t size) {
  const unsigned char* const header = static_cast<const unsigned char*>(bytes);
  // The size test runs first, so a short input's bytes are never read.
  return size >= kGzipHeaderSize + kGzipTrailerSize && header[0] == kMagic[0] &&
         header[1] == kMagic[1] && header[2] == kDeflateMethod && (header[3] & kReservedFlags) == 0;
}
