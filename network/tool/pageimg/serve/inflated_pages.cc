#include "pageimg/serve/inflated_pages.h"

#include <algorithm>

#include "pageimg/serve/gzip_stream.h"

// One entry's page: found once, by the first request that asks, while the
// others that ask wait for it.
struct InflatedPageSlot {
  std::mutex fill;  // guards the two below
  bool filled = false;
  InflatedPage page;
  uint64_t counted = 0;  // of InflatedPages::kept, under its mutex
};

namespace {

// The room a page is first inflated into; it doubles as the page grows.
const size_t kFirstRoom = 64 * 1024;

// Inflates entry, one of image's, into page: the page kept while it is no
// longer than bound, past that only counted.  Returns false when the entry
// cannot be read as it was checked.
bool InflateEntry(const std::shared_ptr<const ServedImage>& image, const ServedEntry& entry,
                  uint64_t bound, InflatedPage* page) {
  EntryReader reader;
  StartEntryReader(image, entry, &reader);
  GzipStream gzip;
  StartGzipStream(&gzip);
  std::shared_ptr<std::string> bytes = std::make_shared<std::string>();
  std::unique_ptr<unsigned char[]> counting;  // the bytes past the bound, dropped
  uint64_t length = 0;
  const unsigned char* input = NULL;
  size_t input_size = 0;
  bool read = true;
  while (gzip.state == kGzipStreamGoing) {
    if (input_size == 0 && reader.offset < entry.size &&
        !ReadEntryBlock(&reader, &input, &input_size)) {
      read = false;
      break;
    }
    const bool last = reader.offset == entry.size;
    unsigned char* out;
    size_t room;
    if (bytes != NULL && length == bytes->size() && length < bound) {
      const uint64_t grown = std::max<uint64_t>(kFirstRoom, 2 * length);
      bytes->resize(static_cast<size_t>(std::min(grown, bound)));
    }
    const bool keeping = bytes != NULL && length < bytes->size();
    if (keeping) {
      out = reinterpret_cast<unsigned char*>(&(*bytes)[0]) + length;
      room = bytes->size() - static_cast<size_t>(length);
    } else {
      if (counting == NULL)
        counting.reset(new unsigned char[kImageBlockSize]);
      out = counting.get();
      room = kImageBlockSize;
    }
    const size_t made = InflateGzipStream(&gzip, &input, &input_size, last, out, room);
    // Longer than the bound: only its length is kept.
    if (!keeping && made > 0)
      bytes.reset();
    length += made;
  }
  EndGzipStream(&gzip);
  if (!read)
    return false;
  page->verdict = gzip.state == kGzipStreamEnded ? kGzipExpanded : gzip.verdict;
  page->length = page->verdict == kGzipExpanded ? length : 0;
  if (bytes != NULL && page->verdict == kGzipExpanded) {
    bytes->resize(static_cast<size_t>(length));
    bytes->shrink_to_fit();
    page->bytes = bytes;
  }
  return true;
}

// Drops the least recently used pages until those kept are within the
// bound, never the one of key.
void KeepWithinBound(InflatedPages* pages, const InflatedPages::Key& key) {
  auto at = pages->recent.end();
  while (pages->kept > pages->bound && at != pages->recent.begin()) {
    --at;
    if (*at == key)
      continue;
    auto oldest = pages->slots.find(*at);
    pages->kept -= oldest->second.first->counted;
    pages->slots.erase(oldest);
    at = pages->recent.erase(at);
  }
}

}  // namespace

bool FindInflatedPage(InflatedPages* pages, const std::shared_ptr<const ServedImage>& image,
                      const ServedEntry& entry, InflatedPage* page) {
  const InflatedPages::Key key(image->generation,
                               static_cast<size_t>(&entry - image->entries.data()));
  std::shared_ptr<InflatedPageSlot> slot;
  {
    std::lock_guard<std::mutex> lock(pages->mutex);
    auto found = pages->slots.find(key);
    if (found != pages->slots.end()) {
      pages->recent.splice(pages->recent.begin(), pages->recent, found->second.second);
      slot = found->second.first;
    } else {
      slot = std::make_shared<InflatedPageSlot>();
      pages->recent.push_front(key);
      pages->slots.emplace(key, std::make_pair(slot, pages->recent.begin()));
    }
  }
  std::lock_guard<std::mutex> fill(slot->fill);
  if (!slot->filled) {
    const bool read = InflateEntry(image, entry, pages->bound, &slot->page);
    std::lock_guard<std::mutex> lock(pages->mutex);
    auto found = pages->slots.find(key);
    const bool still_kept = found != pages->slots.end() && found->second.first == slot;
    if (!read) {
      // Asked again, it is read again: the files may be sound by then.
      if (still_kept) {
        pages->recent.erase(found->second.second);
        pages->slots.erase(found);
      }
      return false;
    }
    slot->filled = true;
    if (still_kept && slot->page.bytes != NULL) {
      slot->counted = slot->page.bytes->size();
      pages->kept += slot->counted;
      KeepWithinBound(pages, key);
    }
  }
  *page = slot->page;
  return true;
}

void ForgetInflatedPages(InflatedPages* pages) {
  std::lock_guard<std::mutex> lock(pages->mutex);
  pages->slots.clear();
  pages->recent.clear();
  pages->kept = 0;
}
