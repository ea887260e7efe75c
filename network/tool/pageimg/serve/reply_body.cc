/*
 * Hands out a reply's body block by block from memory, from an entry's files or through the
 * inflater. One of the setters prepares a fresh ReplyBody, NextBodyBlock is then called until it
 * gives size 0, and EndReplyBody, which the destructor runs too, lets go of the image and the
 * bytes. Where a body ends is decided by length and given, whatever its kind.
 */
#include "pageimg/serve/reply_body.h"

namespace {

// The next bytes of the page that body inflates, into its page block.
// Returns false when they cannot be made.
bool NextInflatedBlock(ReplyBody* body, const unsigned char** data, size_t* size) {
  // Never asks for more than the page has left: of 300000 bytes, the first block takes 262144 and
  // the second 37856.
  const uint64_t left = body->length - body->given;
  const size_t room = left < kReplyBlockSize ? static_cast<size_t>(left) : kReplyBlockSize;
  size_t made = 0;
  while (made < room && body->gzip.state == kGzipStreamGoing) {
    if (body->input_size == 0 && body->reader.offset < body->reader.entry->size &&
        !ReadEntryBlock(&body->reader, &body->input, &body->input_size)) {
      return false;
    }
    // Tells the inflater that no input follows what it has now; the loop can still run on empty
    // input to draw out the remaining output.
    const bool last = body->reader.offset == body->reader.entry->size;
    made += InflateGzipStream(&body->gzip, &body->input, &body->input_size, last,
                              body->page_block.get() + made, room - made);
  }
  // The page was inflated once to find its length: it comes out shorter only
  // from files that no longer hold the bytes checked.
  if (made < room)
    return false;
  *data = body->page_block.get();
  *size = made;
  return true;
}

}  // namespace

void SetTextBody(const std::string& text, ReplyBody* body) {
  auto owned = std::make_shared<const std::string>(text);
  SetMemoryBody(reinterpret_cast<const unsigned char*>(owned->data()), owned->size(), owned, body);
}

void SetMemoryBody(const unsigned char* bytes, uint64_t length, std::shared_ptr<const void> owner,
                   ReplyBody* body) {
  body->length = length;
  body->given = 0;
  body->bytes = bytes;
  body->owner = std::move(owner);
}

void SetEntryBody(const std::shared_ptr<const ServedImage>& image, const ServedEntry& entry,
                  ReplyBody* body) {
  body->length = entry.size;
  body->given = 0;
  body->from_entry = true;
  StartEntryReader(image, entry, &body->reader);
}

void SetInflatingBody(const std::shared_ptr<const ServedImage>& image, const ServedEntry& entry,
                      uint64_t length, ReplyBody* body) {
  SetEntryBody(image, entry, body);
  // Replaces the stored size set by SetEntryBody, as the body sent is the inflated page.
  body->length = length;
  body->inflating = true;
  StartGzipStream(&body->gzip);
  body->page_block.reset(new unsigned char[kReplyBlockSize]);
}

bool NextBodyBlock(ReplyBody* body, const unsigned char** data, size_t* size) {
  const uint64_t left = body->length - body->given;
  if (left == 0) {
    *size = 0;
    return true;
  }
  // Tested before from_entry, which SetInflatingBody sets as well.
  if (body->inflating) {
    if (!NextInflatedBlock(body, data, size))
      return false;
  } else if (body->from_entry) {
    // What a read yields beyond kReplyBlockSize stays in input for the next calls; the files are
    // read again only once it is used up.
    if (body->input_size == 0 && !ReadEntryBlock(&body->reader, &body->input, &body->input_size))
      return false;
    *data = body->input;
    *size = body->input_size < kReplyBlockSize ? body->input_size : kReplyBlockSize;
    body->input += *size;
    body->input_size -= *size;
  } else {
    *data = body->bytes + body->given;
    *size = left < kReplyBlockSize ? static_cast<size_t>(left) : kReplyBlockSize;
  }
  body->given += *size;
  return true;
}

void EndReplyBody(ReplyBody* body) {
  if (body->inflating)
    EndGzipStream(&body->gzip);
  // Cleared so that the destructor's call, after an earlier one, does not end the stream twice.
  body->inflating = false;
  body->from_entry = false;
  body->reader.image.reset();
  body->owner.reset();
}

ReplyBody::~ReplyBody() {
  EndReplyBody(this);
}
