// The gzip copy of a page, as a browser takes it with Content-Encoding: gzip:
// one DEFLATE stream made from the whole page at once, behind a header that
// holds no file name and no time, so that one page always gives one copy; and
// the page read back out of a copy.
#ifndef NETWORK_TOOL_PAGEIMG_PAGE_BYTES_GZIP_COPY_H_
#define NETWORK_TOOL_PAGEIMG_PAGE_BYTES_GZIP_COPY_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

// The levels a compressor takes: the fastest, and the smallest copies.
const int kGzipFastestLevel = 1;
const int kGzipSmallestLevel = 12;

// The best compressor's Zopfli iterations when none are given: Zopfli's own.
const int kDefaultZopfliIterations = 15;

// The largest page the best compressor gives Zopfli; a larger one gets
// libdeflate's copy alone.  Zopfli does not check its allocations, so what it
// is given is held where its memory is known.
const size_t kLargestZopfliPage = 64u << 20;

// The memory one Zopfli job is counted at beside its page and copies: it
// takes 110-120 MB on an incompressible page of 1-4 MiB, and no more for a
// larger one, which it works through a megabyte at a time.
const uint64_t kZopfliJobMemory = 128ull << 20;

struct libdeflate_compressor;

// A compressor, with the working memory its level needs; one thread at a time
// may use it.
struct GzipCompressor {
  libdeflate_compressor* deflate;
  int level;              // libdeflate's
  int zopfli_iterations;  // 0: libdeflate alone
};

// Sets up compressor for level (kGzipFastestLevel to kGzipSmallestLevel).
// Returns false when memory runs out.
bool StartGzipCompressor(int level, GzipCompressor* compressor);

// Sets up the best compressor: every page of at most kLargestZopfliPage bytes
// through Zopfli with iterations (1 or more) and through libdeflate at
// kGzipSmallestLevel, the smaller copy kept (libdeflate's on a tie).  Returns
// false when memory runs out.
bool StartBestGzipCompressor(int iterations, GzipCompressor* compressor);

void EndGzipCompressor(GzipCompressor* compressor);

// How a compressor at level, with zopfli_iterations (0: libdeflate alone),
// makes its copies: the libraries' versions with their settings ("libdeflate
// 1.14 level 12, zopfli 15 iterations").  Two copies of a page made the same
// way hold the same bytes.
std::string GzipCopyMaking(int level, int zopfli_iterations);

// The most bytes the copy of a page of size bytes can take.
size_t GzipCopyBound(const GzipCompressor& compressor, size_t size);

// True when compressor gives a page of size bytes to Zopfli.
bool GivesToZopfli(const GzipCompressor& compressor, size_t size);

// The memory that making the copy of a page of size bytes holds at most: the
// page, the copy, and Zopfli's work when it takes the page.
uint64_t GzipCopyMemory(const GzipCompressor& compressor, size_t size);

// Makes the gzip copy of the size bytes at page in copy, which holds
// GzipCopyBound(compressor, size) bytes, and sets *by_zopfli to whether it is
// Zopfli's.  Returns the copy's length.
size_t MakeGzipCopy(const GzipCompressor& compressor, const void* page, size_t size, void* copy,
                    bool* by_zopfli);

// What reading a gzip copy back gave.
enum GzipExpansion {
  kGzipExpanded,     // the page
  kGzipNotGzip,      // the copy does not begin with a gzip member
  kGzipBroken,       // a member cannot be inflated: cut short, or no DEFLATE data
  kGzipTooLarge,     // the page is longer than the limit
  kGzipOutOfMemory,  // no decompressor could be made
};

// Sets *page to the page a gzip copy of size bytes holds, as a browser reads
// a body sent with Content-Encoding: gzip: every member inflated in turn, and
// what follows the last one ignored unless it begins with the gzip magic, at
// most limit bytes.  Returns kGzipExpanded, or with *page empty what failed.
GzipExpansion ExpandGzipCopy(const void* copy, size_t size, size_t limit, std::string* page);

#endif  // NETWORK_TOOL_PAGEIMG_PAGE_BYTES_GZIP_COPY_H_
