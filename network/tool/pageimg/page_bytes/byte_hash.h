// The one hash pageimg keeps of bytes: record names take a path's, the server
// an entry's, so that both name the same bytes alike.
#ifndef NETWORK_TOOL_PAGEIMG_PAGE_BYTES_BYTE_HASH_H_
#define NETWORK_TOOL_PAGEIMG_PAGE_BYTES_BYTE_HASH_H_

#include <stddef.h>
#include <stdint.h>

// The 64-bit FNV-1a hash of size bytes, going on from hash (kHashStart for
// the first bytes).
const uint64_t kHashStart = 0xcbf29ce484222325ull;
uint64_t HashBytes(uint64_t hash, const void* data, size_t size);

#endif  // NETWORK_TOOL_PAGEIMG_PAGE_BYTES_BYTE_HASH_H_
