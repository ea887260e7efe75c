/*
 * Copies and compares in steps of at most kBlockSize, pulling bytes through a reader function.
 * Both loops ask only for what is still owed, so a smaller count means that the source ended or
 * failed. Readers advance their source, so a later call goes on where the last one stopped.
 */
#include "io/block_copy.h"

#include <string.h>

#include "io/stream_io.h"

// The length of the next block of the size - done bytes still to go.
static size_t NextBlockLength(uint64_t size, uint64_t done) {
  // Both loops call this with done below size, so the subtraction cannot wrap and the length is at
  // least 1.
  const uint64_t left = size - done;
  return left < kBlockSize ? static_cast<size_t>(left) : kBlockSize;
}

size_t ReadStreamBlock(void* stream, void* data, size_t size) {
  return fread(data, 1, size, static_cast<FILE*>(stream));
}

size_t ReadMemoryBlock(void* memory, void* data, size_t size) {
  MemorySource* source = static_cast<MemorySource*>(memory);
  const size_t length = size < source->left ? size : source->left;
  memcpy(data, source->data, length);
  source->data += length;
  source->left -= length;
  return length;
}

BlockCopy CopyBlocks(BlockReader read, void* source, uint64_t size, FILE* out, Block* block) {
  BlockCopy copy = {0, false, false};
  while (copy.copied < size) {
    const size_t wanted = NextBlockLength(size, copy.copied);
    const size_t got = read(source, block->bytes, wanted);
    copy.source_short = got < wanted;
    // A failed write leaves the loop before copied grows, so copied leaves out this block even if
    // part of it reached the output.
    if (got > 0 && !WriteAll(out, block->bytes, got)) {
      copy.write_failed = true;
      break;
    }
    copy.copied += got;
    if (copy.source_short)
      break;
  }
  return copy;
}

BlockCompare CompareBlocks(BlockReader read_a, void* a, BlockReader read_b, void* b, uint64_t size,
                           Block blocks[2], uint64_t* first_difference) {
  for (uint64_t compared = 0; compared < size;) {
    const size_t length = NextBlockLength(size, compared);
    const size_t a_got = read_a(a, blocks[0].bytes, length);
    const size_t b_got = read_b(b, blocks[1].bytes, length);
    if (a_got != length || b_got != length)
      return kBlocksShort;
    if (memcmp(blocks[0].bytes, blocks[1].bytes, length) != 0) {
      // The scan needs no bound because memcmp has found a difference within length. At index 17
      // of the second block, the offset is 1048576 + 17 = 1048593.
      size_t at = 0;
      while (blocks[0].bytes[at] == blocks[1].bytes[at])
        ++at;
      *first_difference = compared + at;
      return kBlocksDiffer;
    }
    compared += length;
  }
  return kBlocksSame;
}
