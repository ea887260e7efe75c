// Bytes moved and compared in large blocks, from any source a reader function
// can read: a stream, an image read back, bytes in memory.
#ifndef NETWORK_TOOL_IO_BLOCK_COPY_H_
#define NETWORK_TOOL_IO_BLOCK_COPY_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// Bytes read and written at a time: a block this large goes to the kernel in
// one call, so the disk sets the pace.
const size_t kBlockSize = 1024 * 1024;

struct Block {
  unsigned char bytes[kBlockSize];
};

// Reads up to size bytes from source into data.  Returns how many were read:
// fewer only at the source's end or after a failure.
typedef size_t (*BlockReader)(void* source, void* data, size_t size);

// The BlockReader of a FILE* source.
size_t ReadStreamBlock(void* stream, void* data, size_t size);

// Bytes in memory as a source: data, of which left bytes are still unread.
struct MemorySource {
  const unsigned char* data;
  size_t left;
};

// The BlockReader of a MemorySource.
size_t ReadMemoryBlock(void* memory, void* data, size_t size);

struct BlockCopy {
  uint64_t copied;    // bytes read and written
  bool source_short;  // a read fell short: the source ended, or its read failed
  bool write_failed;  // a write to the output failed
};

// Copies up to size bytes from source to out, a block at a time through
// block.  Stops at size, at the first read that falls short (its bytes still
// written), or at a failed write.
BlockCopy CopyBlocks(BlockReader read, void* source, uint64_t size, FILE* out, Block* block);

enum BlockCompare {
  kBlocksSame,
  kBlocksDiffer,
  kBlocksShort,  // a read of either source fell short: it ended, or failed
};

// Compares size bytes of source a with those of source b, a block of each at
// a time through blocks[0] and blocks[1], a read first.  Returns the outcome,
// with *first_difference set to the offset of the first byte that differs
// when they do.
BlockCompare CompareBlocks(BlockReader read_a, void* a, BlockReader read_b, void* b, uint64_t size,
                           Block blocks[2], uint64_t* first_difference);

#endif  // NETWORK_TOOL_IO_BLOCK_COPY_H_
