#include "http/c_array_file.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "http/file_error.h"
#include "http/generated_c.h"
#include "http/reference_list.h"
#include "http/run_plan.h"
#include "io/replacement.h"
#include "io/stream_io.h"

namespace {

// Bytes read from the source at a time: large enough that the disk, not the
// call overhead, sets the pace, small enough to keep the run's memory low.
// A block's rendering takes 6.4 times its size again, so this is a sixteenth
// of the kBlockSize that copies move (io/block_copy.h).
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

// Room for the banner or the trailer with the longest names a record holds.
const size_t kFrameTextSize = 1024;

// Formats the comment banner and the array's opening line into out.  Returns
// its length.
size_t FormatBanner(char* out, const char* fname_src, const char* fname_dst,
                    const char* array_name) {
  int length =
      snprintf(out, kFrameTextSize,
               "%s"
               "/* Module Name: %s%*s%50s*/\n"
               "/* Description: this is a HEX array for %s%*s%26s*/\n"
               "/* History:     QZT:Created                    02/27/03    Version 0.1 */\n"
               "%s"
               "\n\n"
               "char __far %s[] = {\n    ",
               kStarLine, fname_dst, PaddingFor(fname_dst, kBannerNameWidth), "", "", fname_src,
               PaddingFor(fname_src, kBannerNameWidth), "", "", kStarLine, array_name);
  return length > 0 ? static_cast<size_t>(length) : 0;
}

// Formats the closing item, the length macro, named after array_name in upper
// case, and the end comment into out.  Returns its length.
size_t FormatTrailer(char* out, const char* fname_dst, const char* array_name,
                     uint64_t total_bytes) {
  char macro_name[kArrayNameBufferSize];
  snprintf(macro_name, sizeof macro_name, "%s", array_name);
  UpperCaseAscii(macro_name);
  unsigned int target_length = static_cast<unsigned int>(total_bytes & kTargetUintMask);
  int length = snprintf(out, kFrameTextSize,
                        "0x00\n};\n\n"
                        "#define %s_LEN  (unsigned int)%u\n"
                        "\n\n/* End of %s */",
                        macro_name, target_length, fname_dst);
  return length > 0 ? static_cast<size_t>(length) : 0;
}

// The length of the items of a page of size bytes: six bytes an item, and a
// line break after every twelfth.
uint64_t ItemsLength(uint64_t size) {
  return size * kItemLength + size / kItemsPerLine * kLineBreakLength;
}

// Where a C file's text goes: into its replacement, or, to find whether the
// file an earlier run left holds that text already, compared with it.
struct TextSink {
  FILE* stream;  // the replacement written, or the earlier C file read back
  bool comparing;
  bool differs;  // comparing: the text is not the earlier file's
  const char* fname_dst;
};

// Sends text on.  Returns true, or false when no more of it need go: a write
// failed (after printing a message), or it differs from the earlier file.
bool Emit(TextSink* sink, const char* text, size_t size) {
  if (!sink->comparing)
    return ReportWrite(WriteAll(sink->stream, text, size), sink->fname_dst);
  static char earlier[kRenderBufferSize];
  sink->differs = fread(earlier, 1, size, sink->stream) != size || memcmp(earlier, text, size) != 0;
  return !sink->differs;
}

// Sends the whole C file of fp_src's bytes to sink and sets *total_bytes to
// their count.  Returns true, or false when the text stopped: a failed read
// of the source or write of the C file (after printing a message), or a
// difference from the earlier file.
bool RenderCFile(TextSink* sink, FILE* fp_src, const char* fname_src, const char* fname_real,
                 const char* fname_dst, const char* array_name, uint64_t* total_bytes) {
  static char item_table[kByteValues][kStoreSize];
  static unsigned char read_block[kReadBlockSize];
  static char render_buffer[kRenderBufferSize];
  BuildItemTable(item_table);

  char frame[kFrameTextSize];
  if (!Emit(sink, frame, FormatBanner(frame, fname_src, fname_dst, array_name)))
    return false;
  size_t row_index = 0;
  *total_bytes = 0;
  for (;;) {
    size_t got = fread(read_block, 1, kReadBlockSize, fp_src);
    char* out = RenderItems(item_table, read_block, got, &row_index, render_buffer);
    *total_bytes += got;
    if (!Emit(sink, render_buffer, static_cast<size_t>(out - render_buffer)))
      return false;
    if (got < kReadBlockSize)
      break;
  }
  // A failed read is not the end of the file: the array would be cut short.
  if (ferror(fp_src)) {
    PrintFileError(kFileRead, fname_real);
    return false;
  }
  return Emit(sink, frame, FormatTrailer(frame, fname_dst, array_name, *total_bytes));
}

enum EarlierCFile {
  kEarlierUnchanged,  // the earlier C file is this run's, kept with the time of now
  kEarlierChanged,    // there is none, or it differs: write the C file anew
  kEarlierFailed,     // the source could not be read: the conversion failed
};

// Looks whether the C file an earlier run left at fname_dst holds the text this
// run would write, byte for byte, and when it does gives it the time of now,
// as if written again (a build then takes it as this run's): a run over pages
// that did not change costs a read of each C file, not a new file and a
// rename.  The text is rendered from fp_src, which must be read again from its
// start when the file changed.
EarlierCFile CompareEarlierCFile(FILE* fp_src, uint64_t source_length, const char* fname_src,
                                 const char* fname_real, const char* fname_dst,
                                 const char* c_file_path, const char* array_name) {
  uint64_t earlier_length = 0;
  // Opened for update, since keeping it sets its time: one the user may not
  // write (or a directory) does not open, and is refused by the writing,
  // whatever it holds.
  FILE* earlier = OpenExistingForUpdate(c_file_path);
  if (earlier != NULL && !StreamLength(earlier, &earlier_length)) {
    fclose(earlier);
    earlier = NULL;
  }
  if (earlier == NULL)
    return kEarlierChanged;
  char frame[kFrameTextSize];
  const uint64_t length = FormatBanner(frame, fname_src, fname_dst, array_name) +
                          ItemsLength(source_length) +
                          FormatTrailer(frame, fname_dst, array_name, source_length);
  EarlierCFile result = kEarlierChanged;
  if (earlier_length == length) {
    TextSink sink = {earlier, true, false, fname_dst};
    uint64_t total_bytes = 0;
    if (RenderCFile(&sink, fp_src, fname_src, fname_real, fname_dst, array_name, &total_bytes)) {
      if (fgetc(earlier) == EOF && TouchStream(earlier))
        result = kEarlierUnchanged;
    } else if (!sink.differs) {
      result = kEarlierFailed;
    }
  }
  fclose(earlier);
  if (result == kEarlierChanged && fseek(fp_src, 0, SEEK_SET) != 0) {
    PrintFileError(kFileRead, fname_real);
    result = kEarlierFailed;
  }
  return result;
}

// Writes the C file anew under a temporary name and moves it into place.
// Returns true, or false after printing a message.
bool WriteCFile(FILE* fp_src, uint64_t source_length, const char* fname_src, const char* fname_real,
                const char* fname_dst, const char* c_file_path, const char* array_name) {
  Replacement replacement;
  FILE* fp_dst = OpenReplacement(c_file_path, &replacement);
  if (fp_dst == NULL) {
    printf("<ERROR> destination %s can NOT be created!!!\n", fname_dst);
    return false;
  }
  static char dst_buffer[kDestinationBufferSize];
  if (source_length <= kLargestBufferedPage)
    setvbuf(fp_dst, dst_buffer, _IOFBF, sizeof dst_buffer);
  TextSink sink = {fp_dst, false, false, fname_dst};
  uint64_t total_bytes = 0;
  bool written =
      RenderCFile(&sink, fp_src, fname_src, fname_real, fname_dst, array_name, &total_bytes);
  if (!FinishReplacement(fp_dst, &replacement, written, false)) {
    // A full disk often shows only here, when the last buffer goes out.
    if (written)
      PrintFileError(kFileWritten, fname_dst);
    return false;
  }
  if (!CommitReplacement(&replacement, kCommitRemovingFirst)) {
    PrintFileError(kFileReplaced, fname_dst);
    return false;
  }
  return true;
}

}  // namespace

int FileCreate(const char* fname_src, const char* fname_real, const char* fname_dst,
               const char* c_file_path, char* array_name) {
  uint64_t source_length = 0;
  FILE* fp_src = OpenBlockInput(fname_real, &source_length);
  if (fp_src == NULL) {
    printf("<ERROR> source %s not exist!!!\n", fname_src);
    RemoveCFile(c_file_path);
    return 0;
  }
  char refusal[kRefusalTextSize];
  if (FarArrayRefusal(fname_src, fname_real, source_length, refusal)) {
    printf("<ERROR> %s!!!\n", refusal);
    fclose(fp_src);
    RemoveCFile(c_file_path);
    return 0;
  }
  const EarlierCFile earlier = CompareEarlierCFile(fp_src, source_length, fname_src, fname_real,
                                                   fname_dst, c_file_path, array_name);
  const bool written =
      earlier == kEarlierUnchanged ||
      (earlier == kEarlierChanged && WriteCFile(fp_src, source_length, fname_src, fname_real,
                                                fname_dst, c_file_path, array_name));
  fclose(fp_src);
  if (!written)
    RemoveCFile(c_file_path);
  // The caller's array name names the length macro from here on.
  UpperCaseAscii(array_name);
  return written ? 1 : 0;
}

void RemoveCFile(const char* c_file_path) {
  char final_path[kPathBufferSize];
  if (FollowLinks(c_file_path, final_path) && IsWritableRegularFile(final_path))
    remove(final_path);
}
