#include "pageimg/page_bytes/gzip_copy.h"

#include <libdeflate.h>
#include <stdlib.h>
#include <string.h>
#include <zopfli/zopfli.h>

#include <algorithm>

#include "pageimg/page_bytes/gzip_header.h"

namespace {

// Puts Zopfli's DEFLATE stream of the page between the header and trailer of
// libdeflate's copy of it, which hold nothing but the page's CRC and length
// besides constants, when that is smaller: both compressors' copies then have
// one header.  Returns the length of the copy kept.
size_t KeepZopfliCopyWhenSmaller(int iterations, const void* page, size_t size, unsigned char* copy,
                                 size_t libdeflate_length) {
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = iterations;
  unsigned char* stream = NULL;
  size_t stream_length = 0;
  ZopfliCompress(&options, ZOPFLI_FORMAT_DEFLATE, static_cast<const unsigned char*>(page), size,
                 &stream, &stream_length);
  size_t length = libdeflate_length;
  if (stream != NULL && kGzipHeaderSize + stream_length + kGzipTrailerSize < libdeflate_length) {
    length = kGzipHeaderSize + stream_length + kGzipTrailerSize;
    memmove(copy + kGzipHeaderSize + stream_length, copy + libdeflate_length - kGzipTrailerSize,
            kGzipTrailerSize);
    memcpy(copy + kGzipHeaderSize, stream, stream_length);
  }
  free(stream);
  return length;
}

}  // namespace

bool StartGzipCompressor(int level, GzipCompressor* compressor) {
  compressor->deflate = libdeflate_alloc_compressor(level);
  compressor->level = level;
  compressor->zopfli_iterations = 0;
  return compressor->deflate != NULL;
}

bool StartBestGzipCompressor(int iterations, GzipCompressor* compressor) {
  const bool started = StartGzipCompressor(kGzipSmallestLevel, compressor);
  compressor->zopfli_iterations = iterations;
  return started;
}

void EndGzipCompressor(GzipCompressor* compressor) {
  libdeflate_free_compressor(compressor->deflate);
  compressor->deflate = NULL;
}

std::string GzipCopyMaking(int level, int zopfli_iterations) {
  // Zopfli gives no version of its own.
  std::string making = "libdeflate " LIBDEFLATE_VERSION_STRING " level " + std::to_string(level);
  if (zopfli_iterations > 0)
    making += ", zopfli " + std::to_string(zopfli_iterations) + " iterations";
  return making;
}

size_t GzipCopyBound(const GzipCompressor& compressor, size_t size) {
  return libdeflate_gzip_compress_bound(compressor.deflate, size);
}

bool GivesToZopfli(const GzipCompressor& compressor, size_t size) {
  return compressor.zopfli_iterations > 0 && size <= kLargestZopfliPage;
}

uint64_t GzipCopyMemory(const GzipCompressor& compressor, size_t size) {
  const uint64_t bound = GzipCopyBound(compressor, size);
  // Zopfli's stream grows by doubling, so it may hold twice the bound.
  return size + bound + (GivesToZopfli(compressor, size) ? kZopfliJobMemory + 2 * bound : 0);
}

size_t MakeGzipCopy(const GzipCompressor& compressor, const void* page, size_t size, void* copy,
                    bool* by_zopfli) {
  // The bound leaves room for the worst case, so the stream always fits.
  const size_t length = libdeflate_gzip_compress(compressor.deflate, page, size, copy,
                                                 GzipCopyBound(compressor, size));
  *by_zopfli = false;
  if (!GivesToZopfli(compressor, size))
    return length;
  const size_t kept = KeepZopfliCopyWhenSmaller(compressor.zopfli_iterations, page, size,
                                                static_cast<unsigned char*>(copy), length);
  *by_zopfli = kept != length;
  return kept;
}

namespace {

bool StartsGzipMember(const unsigned char* bytes, size_t size) {
  return size >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

// The page length a gzip member ends with: the low 32 bits of it.
size_t StatedPageLength(const unsigned char* member_end) {
  return static_cast<size_t>(member_end[-4]) | static_cast<size_t>(member_end[-3]) << 8 |
         static_cast<size_t>(member_end[-2]) << 16 | static_cast<size_t>(member_end[-1]) << 24;
}

// DEFLATE makes at most about 1032 bytes of one: no more room than that is
// ever needed, whatever a member's trailer says.
const size_t kLargestExpansion = 1032;

}  // namespace

GzipExpansion ExpandGzipCopy(const void* copy, size_t size, size_t limit, std::string* page) {
  const unsigned char* const bytes = static_cast<const unsigned char*>(copy);
  page->clear();
  if (!StartsGzipMember(bytes, size))
    return kGzipNotGzip;
  const size_t most = size > limit / kLargestExpansion ? limit : size * kLargestExpansion;
  // The last member's trailer is a hint only: its length mod 2^32, and of
  // that member alone.
  size_t room = size >= kGzipTrailerSize ? StatedPageLength(bytes + size) : 0;
  room = std::min(std::max<size_t>(room, 4096), most);
  libdeflate_decompressor* inflate = libdeflate_alloc_decompressor();
  if (inflate == NULL)
    return kGzipOutOfMemory;
  GzipExpansion expansion = kGzipExpanded;
  size_t read = 0;
  size_t written = 0;
  page->resize(room);
  while (expansion == kGzipExpanded && read < size && StartsGzipMember(bytes + read, size - read)) {
    size_t member_in = 0;
    size_t member_out = 0;
    const libdeflate_result result =
        libdeflate_gzip_decompress_ex(inflate, bytes + read, size - read, &(*page)[written],
                                      page->size() - written, &member_in, &member_out);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
      if (page->size() >= most) {
        expansion = most == limit ? kGzipTooLarge : kGzipBroken;
      } else {
        page->resize(std::min(page->size() * 2, most));
      }
    } else if (result != LIBDEFLATE_SUCCESS) {
      expansion = kGzipBroken;
    } else {
      read += member_in;
      written += member_out;
    }
  }
  libdeflate_free_decompressor(inflate);
  page->resize(expansion == kGzipExpanded ? written : 0);
  return expansion;
}
