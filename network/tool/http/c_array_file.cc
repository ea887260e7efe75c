#include "c_array_file.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "file_error.h"
#include "generated_c.h"
#include "replacement.h"
#include "stream_io.h"

namespace {

// Bytes read from the source at a time: large enough that the disk, not the
// call overhead, sets the pace, small enough to keep the run's memory low.
const size_t kReadBlockSize = 64 * 1024;

// The C file's stream buffer for a small page, which then goes to the disk in
// one write: a page of 10 KiB, as most compressed pages are, makes a C file
// this large.  A larger C file goes out in the blocks it is rendered in, which
// a buffer this size would only copy over again.
const size_t kDestinationBufferSize = 64 * 1024;
const uint64_t kLargestBufferedPage = 10 * 1024;

// One array item as the firmware source shows it: "0xHH, ", one per byte value.
const size_t kItemLength = 6;
const size_t kByteValues = 256;
const size_t kItemsPerLine = 12;
// What ends a full line of items: the line end and the next line's indent of
// four blanks.
const size_t kLineBreakLength = 5;

// Items and the line break are copied eight bytes at a time, one store each,
// the next one overwriting the spare bytes: a render buffer keeps room for
// the spare bytes of its last store.
const size_t kStoreSize = 8;

// Rendering of one read block: every byte as an item, plus a line break after
// every 12th item, plus one more for a block that starts part way into a line.
const size_t kRenderBufferSize = kReadBlockSize * kItemLength +
                                 (kReadBlockSize / kItemsPerLine + 1) * kLineBreakLength +
                                 kStoreSize;

// The macro holds the count as the target's 16-bit unsigned int does.
const uint64_t kTargetUintMask = 0xFFFF;

// Fills table with the 256 items "0x00, " .. "0xFF, ", each at the start of a
// kStoreSize slot.
void BuildItemTable(char table[][kStoreSize]) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  for (size_t value = 0; value < kByteValues; ++value) {
    char* item = table[value];
    memset(item, ' ', kStoreSize);
    item[0] = '0';
    item[1] = 'x';
    item[2] = kHexDigits[value >> 4];
    item[3] = kHexDigits[value & 0x0F];
    item[4] = ',';
  }
}

// Renders count bytes as items into out, a line break after every 12th item,
// *row_index counting the items already on the current line.  Returns the end
// of the text.  Whole lines go without a test for each item: the render is
// what a large page's C file costs beyond the writing.
char* RenderItems(const char table[][kStoreSize], const unsigned char* bytes, size_t count,
                  size_t* row_index, char* out) {
  static const char kBreakStore[kStoreSize] = {'\n', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  const unsigned char* end = bytes + count;
  while (bytes < end) {
    if (*row_index == 0 && static_cast<size_t>(end - bytes) >= kItemsPerLine) {
      for (size_t i = 0; i < kItemsPerLine; ++i)
        memcpy(out + i * kItemLength, table[bytes[i]], kStoreSize);
      memcpy(out + kItemsPerLine * kItemLength, kBreakStore, kStoreSize);
      out += kItemsPerLine * kItemLength + kLineBreakLength;
      bytes += kItemsPerLine;
      continue;
    }
    memcpy(out, table[*bytes++], kStoreSize);
    out += kItemLength;
    if (++*row_index == kItemsPerLine) {
      memcpy(out, kBreakStore, kStoreSize);
      out += kLineBreakLength;
      *row_index = 0;
    }
  }
  return out;
}

// Returns written, after printing a message naming fname_dst when it is false.
bool ReportWrite(bool written, const char* fname_dst) {
  if (!written)
    PrintFileError(kFileWritten, fname_dst);
  return written;
}

// Writes the comment banner and the array's opening line.  Returns true, or
// false after printing a message.
bool WriteBanner(FILE* fp_dst, const char* fname_src, const char* fname_dst,
                 const char* array_name) {
  int result = fprintf(fp_dst,
                       "%s"
                       "/* Module Name: %s%*s%50s*/\n"
                       "/* Description: this is a HEX array for %s%*s%26s*/\n"
                       "/* History:     QZT:Created                    02/27/03    Version 0.1 */\n"
                       "%s"
                       "\n\n"
                       "char __far %s[] = {\n    ",
                       kStarLine, fname_dst, PaddingFor(fname_dst, kBannerNameWidth), "", "",
                       fname_src, PaddingFor(fname_src, kBannerNameWidth), "", "", kStarLine,
                       array_name);
  return ReportWrite(result >= 0, fname_dst);
}

// Writes every byte of fp_src as an item, 12 a line, and sets *total_bytes to
// their count.  Returns true, or false after printing a message.
bool WriteItems(FILE* fp_src, const char* fname_real, FILE* fp_dst, const char* fname_dst,
                uint64_t* total_bytes) {
  static char item_table[kByteValues][kStoreSize];
  static unsigned char read_block[kReadBlockSize];
  static char render_buffer[kRenderBufferSize];
  BuildItemTable(item_table);

  size_t row_index = 0;
  *total_bytes = 0;
  for (;;) {
    size_t got = fread(read_block, 1, kReadBlockSize, fp_src);
    char* out = RenderItems(item_table, read_block, got, &row_index, render_buffer);
    *total_bytes += got;
    size_t rendered = static_cast<size_t>(out - render_buffer);
    if (!ReportWrite(WriteAll(fp_dst, render_buffer, rendered), fname_dst))
      return false;
    if (got < kReadBlockSize)
      break;
  }
  // A failed read is not the end of the file: the array would be cut short.
  if (ferror(fp_src)) {
    PrintFileError(kFileRead, fname_real);
    return false;
  }
  return true;
}

// Writes the closing item, the length macro and the end comment; upper-cases
// array_name on the way.  Returns true, or false after printing a message.
bool WriteTrailer(FILE* fp_dst, const char* fname_dst, char* array_name, uint64_t total_bytes) {
  UpperCaseAscii(array_name);
  unsigned int target_length = static_cast<unsigned int>(total_bytes & kTargetUintMask);
  int result = fprintf(fp_dst,
                       "0x00\n};\n\n"
                       "#define %s_LEN  (unsigned int)%u\n"
                       "\n\n/* End of %s */",
                       array_name, target_length, fname_dst);
  return ReportWrite(result >= 0, fname_dst);
}

}  // namespace

int FileCreate(const char* fname_src, const char* fname_real, const char* fname_dst,
               char* array_name) {
  uint64_t source_length = 0;
  FILE* fp_src = OpenBlockInput(fname_real, &source_length);
  if (fp_src == NULL) {
    printf("<ERROR> source %s not exist!!!\n", fname_src);
    RemoveCFile(fname_dst);
    return 0;
  }
  Replacement replacement;
  FILE* fp_dst = OpenReplacement(fname_dst, &replacement);
  if (fp_dst == NULL) {
    printf("<ERROR> destination %s can NOT be created!!!\n", fname_dst);
    fclose(fp_src);
    RemoveCFile(fname_dst);
    return 0;
  }
  static char dst_buffer[kDestinationBufferSize];
  if (source_length <= kLargestBufferedPage)
    setvbuf(fp_dst, dst_buffer, _IOFBF, sizeof dst_buffer);
  uint64_t total_bytes = 0;
  bool written = WriteBanner(fp_dst, fname_src, fname_dst, array_name) &&
                 WriteItems(fp_src, fname_real, fp_dst, fname_dst, &total_bytes) &&
                 WriteTrailer(fp_dst, fname_dst, array_name, total_bytes);
  fclose(fp_src);
  if (!FinishReplacement(fp_dst, &replacement, written, false)) {
    // A full disk often shows only here, when the last buffer goes out.
    if (written)
      PrintFileError(kFileWritten, fname_dst);
    written = false;
  } else if (!CommitReplacement(&replacement, kCommitRemovingFirst)) {
    PrintFileError(kFileReplaced, fname_dst);
    written = false;
  }
  if (!written)
    RemoveCFile(fname_dst);
  return written ? 1 : 0;
}

void RemoveCFile(const char* fname_dst) {
  char final_path[kPathBufferSize];
  if (FollowLinks(fname_dst, final_path) && IsWritableRegularFile(final_path))
    remove(final_path);
}
