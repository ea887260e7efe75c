/*
 * Folds bytes into a running hash, so pieces passed in turn hash like the whole.
 */
#include "pageimg/page_bytes/byte_hash.h"

uint64_t HashBytes(uint64_t hash, const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}
