#include "pageimg/gzip_copy.h"

#include <libdeflate.h>

bool StartGzipCompressor(int level, GzipCompressor* compressor) {
  compressor->deflate = libdeflate_alloc_compressor(level);
  return compressor->deflate != NULL;
}

void EndGzipCompressor(GzipCompressor* compressor) {
  libdeflate_free_compressor(compressor->deflate);
  compressor->deflate = NULL;
}

size_t GzipCopyBound(const GzipCompressor& compressor, size_t size) {
  return libdeflate_gzip_compress_bound(compressor.deflate, size);
}

size_t MakeGzipCopy(const GzipCompressor& compressor, const void* page, size_t size, void* copy) {
  // The bound leaves room for the worst case, so the stream always fits.
  return libdeflate_gzip_compress(compressor.deflate, page, size, copy,
                                  GzipCopyBound(compressor, size));
}
