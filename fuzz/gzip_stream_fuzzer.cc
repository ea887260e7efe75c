// Fuzzes serve's gzip reader: the input is a gzip copy, its first byte
// choosing the sizes of the pieces the copy is given in and of the room the
// page is read into.  Read a piece at a time, the copy must give what
// ExpandGzipCopy gives it whole: the same page, or the same reason it has
// none.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz_check.h"
#include "pageimg/page_bytes/gzip_copy.h"
#include "pageimg/serve/gzip_stream.h"

namespace {

// Past this the page is compared up to it alone.
const size_t kLongestPage = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  // Pieces of 1 to 16 bytes, or all at once; room of 1 to 8 bytes, or 4 KiB.
  const size_t piece = (data[0] & 0x0F) == 0x0F ? size : (data[0] & 0x0F) + 1;
  const size_t room = (data[0] >> 4) == 0x0F ? 4096 : ((data[0] >> 4) & 0x07) + 1;
  const unsigned char* copy = data + 1;
  const size_t copy_size = size - 1;

  std::string whole;
  const GzipExpansion expected = ExpandGzipCopy(copy, copy_size, kLongestPage, &whole);

  GzipStream stream;
  StartGzipStream(&stream);
  std::string page;
  unsigned char out[4096];
  size_t given = 0;
  const unsigned char* input = copy;
  size_t input_size = 0;
  while (stream.state == kGzipStreamGoing && page.size() <= kLongestPage) {
    if (input_size == 0 && given < copy_size) {
      input = copy + given;
      input_size = copy_size - given < piece ? copy_size - given : piece;
      given += input_size;
    }
    const size_t before = input_size;
    const size_t made =
        InflateGzipStream(&stream, &input, &input_size, given == copy_size, out, room);
    page.append(reinterpret_cast<const char*>(out), made);
    // Every call makes progress, or waits for input it can be given.
    FUZZ_CHECK(made > 0 || input_size < before || stream.state != kGzipStreamGoing ||
               (input_size == 0 && given < copy_size));
  }
  EndGzipStream(&stream);
  if (expected == kGzipTooLarge) {
    FUZZ_CHECK(page.size() > kLongestPage || stream.state == kGzipStreamFailed);
    return 0;
  }
  if (expected == kGzipExpanded) {
    FUZZ_CHECK(stream.state == kGzipStreamEnded);
    FUZZ_CHECK(page == whole);
  } else {
    FUZZ_CHECK(stream.state == kGzipStreamFailed);
    FUZZ_CHECK(stream.verdict == expected);
  }
  return 0;
}
