// The body of a reply, given a block at a time as the client takes it: bytes
// in memory (a text, an entry of an image held in memory, a page inflated and
// kept), an entry read from the image's files, or a gzip entry inflated as it
// is sent.  No block is a copy of bytes already in memory.
#ifndef NETWORK_TOOL_PAGEIMG_SERVE_REPLY_BODY_H_
#define NETWORK_TOOL_PAGEIMG_SERVE_REPLY_BODY_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "pageimg/serve/gzip_stream.h"
#include "pageimg/serve/served_image.h"

// The most bytes of a body given at once.
const size_t kReplyBlockSize = 256 * 1024;

struct ReplyBody {
  uint64_t length = 0;  // the Content-Length
  uint64_t given = 0;   // bytes given so far
  // A body in memory: its bytes, which owner keeps.
  const unsigned char* bytes = NULL;
  std::shared_ptr<const void> owner;
  // Else an entry read, and inflated as it goes when inflating.
  bool from_entry = false;
  bool inflating = false;
  EntryReader reader;
  GzipStream gzip;
  const unsigned char* input = NULL;  // the entry's bytes read and not yet inflated
  size_t input_size = 0;
  std::unique_ptr<unsigned char[]> page_block;  // of the inflated page

  ReplyBody() = default;
  ReplyBody(const ReplyBody&) = delete;
  ReplyBody& operator=(const ReplyBody&) = delete;
  ~ReplyBody();  // EndReplyBody
};

// A body of text.
void SetTextBody(const std::string& text, ReplyBody* body);

// A body of the length bytes at bytes, which owner keeps.
void SetMemoryBody(const unsigned char* bytes, uint64_t length, std::shared_ptr<const void> owner,
                   ReplyBody* body);

// A body of entry's bytes as stored, one of image's.
void SetEntryBody(const std::shared_ptr<const ServedImage>& image, const ServedEntry& entry,
                  ReplyBody* body);

// A body of the page of length bytes that gzip entry, one of image's, holds.
void SetInflatingBody(const std::shared_ptr<const ServedImage>& image, const ServedEntry& entry,
                      uint64_t length, ReplyBody* body);

// Sets *data and *size to the next block of body, *size 0 after its last.
// Returns false when it cannot be made as checked: the entry cannot be read,
// its files changed, or it does not inflate to its length.
bool NextBodyBlock(ReplyBody* body, const unsigned char** data, size_t* size);

// Frees what the body holds.
void EndReplyBody(ReplyBody* body);

#endif  // NETWORK_TOOL_PAGEIMG_SERVE_REPLY_BODY_H_
