// Fuzzes the check that tells a gzip copy by its header, which ref asks of a
// copy X.gz before it lists it and verify of every entry flagged to go with
// Content-Encoding: gzip: the input is the file.
//
// The checks: every input that libdeflate inflates as a gzip member begins as
// a gzip stream to the check; and the copy made of the input begins as one,
// and reads back as the input.
#include <libdeflate.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "fuzz_check.h"
#include "pageimg/page_bytes/gzip_copy.h"
#include "pageimg/page_bytes/gzip_header.h"

namespace {

// Room enough for what a small input inflates to that the check needs to see.
const size_t kInflatedRoom = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static libdeflate_decompressor* const inflate = libdeflate_alloc_decompressor();
  static std::vector<unsigned char> inflated(kInflatedRoom);
  size_t in = 0;
  size_t out = 0;
  if (libdeflate_gzip_decompress_ex(inflate, data, size, inflated.data(), inflated.size(), &in,
                                    &out) == LIBDEFLATE_SUCCESS)
    FUZZ_CHECK(BeginsAsGzip(data, size));

  GzipCompressor compressor;
  FUZZ_CHECK(StartGzipCompressor(kGzipFastestLevel, &compressor));
  std::vector<unsigned char> copy(GzipCopyBound(compressor, size));
  bool by_zopfli = false;
  const size_t length = MakeGzipCopy(compressor, data, size, copy.data(), &by_zopfli);
  EndGzipCompressor(&compressor);
  FUZZ_CHECK(BeginsAsGzip(copy.data(), length));
  std::string page;
  FUZZ_CHECK(ExpandGzipCopy(copy.data(), length, size, &page) == kGzipExpanded);
  FUZZ_CHECK(page == std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
