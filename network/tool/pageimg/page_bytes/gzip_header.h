// The header every gzip member begins with (RFC 1952): what tells a gzip copy
// from a file that only bears a copy's name.  Read without a decompressor, so
// that every build, the Windows one too, tells them apart.
#ifndef NETWORK_TOOL_PAGEIMG_PAGE_BYTES_GZIP_HEADER_H_
#define NETWORK_TOOL_PAGEIMG_PAGE_BYTES_GZIP_HEADER_H_

#include <stddef.h>

// A member's fixed header, and its trailer (CRC-32 and length).
const size_t kGzipHeaderSize = 10;
const size_t kGzipTrailerSize = 8;

// True when the size bytes at bytes begin with a gzip member's header and
// leave room for its trailer: the magic, the DEFLATE method and no reserved
// flag.
bool BeginsAsGzip(const void* bytes, size_t size);

#endif  // NETWORK_TOOL_PAGEIMG_PAGE_BYTES_GZIP_HEADER_H_
