// A gzip copy read back a piece at a time, for a page too long to hold
// inflated: the same page ExpandGzipCopy (pageimg/page_bytes/gzip_copy.h)
// gives, every member inflated in turn and what follows the last one ignored
// unless it begins with the gzip magic, made from the copy's bytes as they
// come and into as little room as the reader has.  As there, a member's
// trailer (the page's CRC-32 and length) is checked, and a header CRC is
// not.
#ifndef NETWORK_TOOL_PAGEIMG_SERVE_GZIP_STREAM_H_
#define NETWORK_TOOL_PAGEIMG_SERVE_GZIP_STREAM_H_

#include <stddef.h>
#include <stdint.h>
#include <zlib.h>

#include "pageimg/page_bytes/gzip_copy.h"

enum GzipStreamState {
  kGzipStreamGoing,   // more of the page may come: call again, with more input once it is used up
  kGzipStreamEnded,   // the page is whole
  kGzipStreamFailed,  // verdict says why
};

struct GzipStream {
  z_stream inflater;
  bool started;                // the inflater is set up
  bool member_open;            // a member began and has not ended
  bool first_member;           // no member began yet
  bool holding_magic;          // a member ended before a lone 0x1F, the last byte given
  uint32_t crc;                // of the member's page so far
  uint32_t length;             // of it, mod 2^32
  unsigned char last_used[8];  // the member's last bytes inflated: at its end, its trailer
  GzipStreamState state;
  GzipExpansion verdict;  // kGzipExpanded unless the state is kGzipStreamFailed
};

// Readies stream for a copy's first byte.
void StartGzipStream(GzipStream* stream);

// Inflates what the copy's bytes at *input (*input_size of them, advanced
// past those used) give, into output, up to room bytes; last says no byte of
// the copy follows them.  Returns how many bytes of the page it wrote, and
// sets stream->state.
size_t InflateGzipStream(GzipStream* stream, const unsigned char** input, size_t* input_size,
                         bool last, unsigned char* output, size_t room);

void EndGzipStream(GzipStream* stream);

#endif  // NETWORK_TOOL_PAGEIMG_SERVE_GZIP_STREAM_H_
