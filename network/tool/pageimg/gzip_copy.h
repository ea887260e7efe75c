// The gzip copy of a page, as a browser takes it with Content-Encoding: gzip:
// one DEFLATE stream made from the whole page at once, behind a header that
// holds no file name and no time, so that one page always gives one copy.
#ifndef NETWORK_TOOL_PAGEIMG_GZIP_COPY_H_
#define NETWORK_TOOL_PAGEIMG_GZIP_COPY_H_

#include <stddef.h>

// The levels a compressor takes: the fastest, and the smallest copies.
const int kGzipFastestLevel = 1;
const int kGzipSmallestLevel = 12;

struct libdeflate_compressor;

// A compressor of one level, with the working memory that level needs; one
// thread at a time may use it.
struct GzipCompressor {
  libdeflate_compressor* deflate;
};

// Sets up compressor for level (kGzipFastestLevel to kGzipSmallestLevel).
// Returns false when memory runs out.
bool StartGzipCompressor(int level, GzipCompressor* compressor);

void EndGzipCompressor(GzipCompressor* compressor);

// The most bytes the copy of a page of size bytes can take.
size_t GzipCopyBound(const GzipCompressor& compressor, size_t size);

// Makes the gzip copy of the size bytes at page in copy, which holds
// GzipCopyBound(compressor, size) bytes.  Returns the copy's length.
size_t MakeGzipCopy(const GzipCompressor& compressor, const void* page, size_t size, void* copy);

#endif  // NETWORK_TOOL_PAGEIMG_GZIP_COPY_H_
