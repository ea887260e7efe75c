#include "pageimg/serve/gzip_stream.h"

#include <string.h>

namespace {

const unsigned char kGzipMagic[2] = {0x1F, 0x8B};

// zlib's window bits for a gzip member alone, with its largest window.
const int kGzipWindowBits = 15 + 16;

void Fail(GzipStream* stream, GzipExpansion why) {
  stream->state = kGzipStreamFailed;
  stream->verdict = why;
}

// The page ends where no member begins: a copy that does not begin with one
// is no gzip copy, and what follows the last member is ignored.
void EndWithoutMember(GzipStream* stream) {
  if (stream->first_member)
    Fail(stream, kGzipNotGzip);
  else
    stream->state = kGzipStreamEnded;
}

// Readies the inflater for a member whose magic was read.  Returns false,
// the stream failed, when it cannot be.
bool OpenMember(GzipStream* stream) {
  if (!stream->started) {
    const int result = inflateInit2(&stream->inflater, kGzipWindowBits);
    if (result != Z_OK) {
      Fail(stream, result == Z_MEM_ERROR ? kGzipOutOfMemory : kGzipBroken);
      return false;
    }
    stream->started = true;
  } else if (inflateReset(&stream->inflater) != Z_OK) {
    Fail(stream, kGzipBroken);
    return false;
  }
  // zlib would check a header CRC as well as the trailer; the trailer alone
  // is checked here, as ExpandGzipCopy's libdeflate checks it.
  inflateValidate(&stream->inflater, 0);
  stream->crc = static_cast<uint32_t>(crc32(0, Z_NULL, 0));
  stream->length = 0;
  stream->member_open = true;
  stream->first_member = false;
  return true;
}

// Keeps the last bytes of used (size of them) in last_used.
void KeepLastUsed(GzipStream* stream, const unsigned char* used, size_t size) {
  const size_t kept = sizeof stream->last_used;
  const size_t taken = size < kept ? size : kept;
  memmove(stream->last_used, stream->last_used + taken, kept - taken);
  for (size_t i = 0; i < taken; ++i)
    stream->last_used[kept - taken + i] = used[size - taken + i];
}

uint32_t Little32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Whether the member's trailer, its last 8 bytes, holds the CRC-32 and the
// length of the page it gave.
bool TrailerHolds(const GzipStream& stream) {
  return Little32(stream.last_used) == stream.crc &&
         Little32(stream.last_used + 4) == stream.length;
}

// Runs the inflater over in (advanced past what it used) into out.  Returns
// zlib's result.
int Inflate(GzipStream* stream, const unsigned char** in, size_t* in_size, unsigned char* out,
            size_t out_size, size_t* made) {
  // zlib takes no more than an unsigned int of input or output at a time.
  const unsigned int in_now =
      *in_size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(*in_size);
  const unsigned int out_now =
      out_size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(out_size);
  stream->inflater.next_in = const_cast<unsigned char*>(*in);
  stream->inflater.avail_in = in_now;
  stream->inflater.next_out = out;
  stream->inflater.avail_out = out_now;
  const int result = inflate(&stream->inflater, Z_NO_FLUSH);
  const size_t used = in_now - stream->inflater.avail_in;
  KeepLastUsed(stream, *in, used);
  *in += used;
  *in_size -= used;
  *made = out_now - stream->inflater.avail_out;
  stream->crc = static_cast<uint32_t>(crc32(stream->crc, out, static_cast<uInt>(*made)));
  stream->length += static_cast<uint32_t>(*made);
  return result;
}

}  // namespace

void StartGzipStream(GzipStream* stream) {
  memset(stream, 0, sizeof *stream);
  stream->first_member = true;
  stream->state = kGzipStreamGoing;
  stream->verdict = kGzipExpanded;
}

size_t InflateGzipStream(GzipStream* stream, const unsigned char** input, size_t* input_size,
                         bool last, unsigned char* output, size_t room) {
  size_t written = 0;
  while (stream->state == kGzipStreamGoing) {
    if (!stream->member_open) {
      // A member begins with the magic, whose first byte may have ended the
      // input before.
      const size_t seen = stream->holding_magic ? 1 : 0;
      if (*input_size == 0) {
        if (last)
          EndWithoutMember(stream);
        return written;
      }
      if ((*input)[0] != kGzipMagic[seen]) {
        EndWithoutMember(stream);
        return written;
      }
      ++*input;
      --*input_size;
      if (seen == 0 && *input_size == 0 && !last) {
        stream->holding_magic = true;
        return written;
      }
      if (seen == 0 && (*input_size == 0 || (*input)[0] != kGzipMagic[1])) {
        EndWithoutMember(stream);
        return written;
      }
      if (seen == 0) {
        ++*input;
        --*input_size;
      }
      stream->holding_magic = false;
      if (!OpenMember(stream))
        return written;
      const unsigned char* magic = kGzipMagic;
      size_t magic_left = sizeof kGzipMagic;
      size_t made = 0;
      if (Inflate(stream, &magic, &magic_left, output + written, room - written, &made) != Z_OK ||
          magic_left != 0) {
        Fail(stream, kGzipBroken);
        return written;
      }
      continue;
    }
    if (written == room)
      return written;
    size_t made = 0;
    const int result = Inflate(stream, input, input_size, output + written, room - written, &made);
    written += made;
    if (result == Z_STREAM_END) {
      stream->member_open = false;
      if (!TrailerHolds(*stream)) {
        Fail(stream, kGzipBroken);
        return written;
      }
    } else if (result == Z_BUF_ERROR || (result == Z_OK && made == 0 && *input_size == 0)) {
      // Nothing more without input.
      if (last)
        Fail(stream, kGzipBroken);
      return written;
    } else if (result != Z_OK) {
      Fail(stream, result == Z_MEM_ERROR ? kGzipOutOfMemory : kGzipBroken);
      return written;
    }
  }
  return written;
}

void EndGzipStream(GzipStream* stream) {
  if (stream->started)
    inflateEnd(&stream->inflater);
  stream->started = false;
}
