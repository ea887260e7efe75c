// A record's page, read once for both its C file and its image entry: a
// compiled page is at most a far array's 65,535 bytes, so one read gives
// both.  A larger page (one of the image only, or one its C file refuses) is
// copied into the image in blocks from its open stream.
#ifndef NETWORK_TOOL_HTTP_PAGE_SOURCE_H_
#define NETWORK_TOOL_HTTP_PAGE_SOURCE_H_

#include <stdint.h>
#include <stdio.h>

struct PageSource {
  FILE* stream;   // NULL when the source could not be opened
  uint64_t size;  // its length when it was opened
  // Its content once LoadPage has read it, with a NUL behind it, so that the
  // content and the NUL that ends it in the image go out in one write.
  const unsigned char* bytes;
  bool read_failed;  // LoadPage failed, and said so
};

// Opens the source real_p for reading.  page->stream is NULL, with errno
// set, when the source is missing, cannot be read or is no regular file.
void OpenPage(const char* real_p, PageSource* page);

// Returns true when the open page is small enough for LoadPage.
bool PageFitsInMemory(const PageSource& page);

// Reads the whole of the open page, which PageFitsInMemory, into
// page->bytes, the first time it is asked.  Returns true, or false after
// printing a message naming real_p the first time: the read failed, or the
// page ended before its length.
bool LoadPage(PageSource* page, const char* real_p);

// Closes the page's stream, if it is open.
void ClosePage(PageSource* page);

#endif  // NETWORK_TOOL_HTTP_PAGE_SOURCE_H_
