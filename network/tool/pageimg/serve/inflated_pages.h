// The pages of gzip entries as a client that takes no gzip is sent them,
// each inflated once for each image loaded and kept within a bound, the least
// recently used out first.  A page longer than the bound is not kept: only its
// length is, and it is inflated again as it is sent.  Any thread may ask.
#ifndef NETWORK_TOOL_PAGEIMG_SERVE_INFLATED_PAGES_H_
#define NETWORK_TOOL_PAGEIMG_SERVE_INFLATED_PAGES_H_

#include <stdint.h>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "pageimg/page_bytes/gzip_copy.h"
#include "pageimg/serve/served_image.h"

// The bytes of inflated pages kept at once.
const uint64_t kInflatedPagesBound = 64ull << 20;

// What a gzip entry holds.
struct InflatedPage {
  GzipExpansion verdict;  // kGzipExpanded, or why the entry is no gzip copy
  uint64_t length;        // of the page, when expanded
  // The page, or NULL when it is longer than the bound.
  std::shared_ptr<const std::string> bytes;
};

struct InflatedPageSlot;

struct InflatedPages {
  uint64_t bound = kInflatedPagesBound;
  std::mutex mutex;                         // guards all below
  uint64_t kept = 0;                        // bytes of the pages in slots
  typedef std::pair<uint64_t, size_t> Key;  // the image's generation, the entry's index
  std::list<Key> recent;                    // the most recently used first
  std::map<Key, std::pair<std::shared_ptr<InflatedPageSlot>, std::list<Key>::iterator>> slots;
};

// Sets *page to what entry, one of image's, holds: kept, or inflated now and
// kept while the bound allows.  Returns false when the entry cannot be read
// or the image's files no longer hold its bytes as they were checked.
bool FindInflatedPage(InflatedPages* pages, const std::shared_ptr<const ServedImage>& image,
                      const ServedEntry& entry, InflatedPage* page);

// Drops every page kept, as when another image is served.
void ForgetInflatedPages(InflatedPages* pages);

#endif  // NETWORK_TOOL_PAGEIMG_SERVE_INFLATED_PAGES_H_
