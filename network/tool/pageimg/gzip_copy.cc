#include "pageimg/gzip_copy.h"

#include <libdeflate.h>
#include <stdlib.h>
#include <string.h>
#include <zopfli/zopfli.h>

namespace {

// A gzip member's fixed header and its trailer (CRC-32 and length).
const size_t kGzipHeaderSize = 10;
const size_t kGzipTrailerSize = 8;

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

// The page length a gzip member ends with: the low 32 bits of it.
size_t StatedPageLength(const unsigned char* member_end) {
  return static_cast<size_t>(member_end[-4]) | static_cast<size_t>(member_end[-3]) << 8 |
         static_cast<size_t>(member_end[-2]) << 16 | static_cast<size_t>(member_end[-1]) << 24;
}

// DEFLATE makes at most about 1032 bytes of one; a stated length beyond that
// is no length of this copy and must not size the buffer.
const size_t kLargestExpansion = 1032;

}  // namespace

bool ExpandGzipCopy(const void* copy, size_t size, std::string* page) {
  libdeflate_decompressor* inflate = libdeflate_alloc_decompressor();
  if (inflate == NULL)
    return false;
  const unsigned char* in = static_cast<const unsigned char*>(copy);
  const unsigned char* const end = in + size;
  page->clear();
  bool whole = size > 0;
  while (whole && in < end) {
    // Each member states its own length only at its end, which is not known
    // before it is read: start from what the copy's last member states, and
    // double the room while it is too little.
    size_t room = StatedPageLength(end);
    if (end - in < 18 || room / kLargestExpansion > static_cast<size_t>(end - in))
      room = static_cast<size_t>(end - in) * 4;
    libdeflate_result result;
    size_t in_used = 0;
    size_t out_made = 0;
    const size_t start = page->size();
    do {
      page->resize(start + room);
      result = libdeflate_gzip_decompress_ex(inflate, in, static_cast<size_t>(end - in),
                                             &(*page)[start], room, &in_used, &out_made);
      room = room * 2 + 64;
    } while (result == LIBDEFLATE_INSUFFICIENT_SPACE &&
             room / kLargestExpansion <= static_cast<size_t>(end - in) + 64);
    whole = result == LIBDEFLATE_SUCCESS;
    page->resize(whole ? start + out_made : start);
    in += in_used;
  }
  libdeflate_free_decompressor(inflate);
  return whole;
}
