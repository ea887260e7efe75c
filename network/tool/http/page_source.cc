#include "http/page_source.h"

#include "http/file_error.h"
#include "http/record_fields.h"
#include "io/stream_io.h"

namespace {

// One page at a time, and the NUL behind it.
unsigned char page_bytes[kFarArrayLargest + 1];

}  // namespace

void OpenPage(const char* real_p, PageSource* page) {
  page->size = 0;
  page->bytes = NULL;
  page->read_failed = false;
  page->stream = OpenBlockInput(real_p, &page->size);
}

bool PageFitsInMemory(const PageSource& page) {
  return page.size <= kFarArrayLargest;
}

bool LoadPage(PageSource* page, const char* real_p) {
  if (page->bytes != NULL)
    return true;
  if (page->read_failed)
    return false;
  // The length the open file had: one read, as the stream is unbuffered.
  const size_t size = static_cast<size_t>(page->size);
  if (fread(page_bytes, 1, size, page->stream) != size) {
    ReportShortRead(page->stream, real_p);
    page->read_failed = true;
    return false;
  }
  page_bytes[size] = 0;
  page->bytes = page_bytes;
  return true;
}

void ClosePage(PageSource* page) {
  if (page->stream != NULL)
    fclose(page->stream);
  page->stream = NULL;
}
