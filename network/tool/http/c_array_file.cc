#include "http/c_array_file.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "http/file_error.h"
#include "http/generated_c.h"
#include "http/record_fields.h"
#include "http/reference_list.h"
#include "http/run_plan.h"
#include "io/replacement.h"
#include "io/stream_io.h"

namespace {

// One array item as the firmware source shows it: "0xHH, ", one per byte value.
const size_t kItemLength = 6;
const size_t kByteValues = 256;
const size_t kItemsPerLine = 12;
// What ends a full line of items: the line end and the next line's indent of
// four blanks.
const size_t kLineBreakLength = 5;

// Items and the line break are copied eight bytes at a time, one store each,
// the next one overwriting the spare bytes: a text buffer keeps room for the
// spare bytes of its last store.
const size_t kStoreSize = 8;

// Room for the banner or the trailer with the longest names a record holds.
const size_t kFrameTextSize = 1024;

// The whole text of the largest C file: its banner, every byte of the page
// as an item, a line break after every 12th, and its trailer.
const size_t kCFileTextSize = kFrameTextSize + kFarArrayLargest * kItemLength +
                              kFarArrayLargest / kItemsPerLine * kLineBreakLength + kStoreSize +
                              kFrameTextSize;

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

// Renders count bytes as items into out, a line break after every 12th item.
// Returns the end of the text.  Whole lines go without a test for each item:
// the render is what a large page's C file costs beyond the writing.
char* RenderItems(const char table[][kStoreSize], const unsigned char* bytes, size_t count,
                  char* out) {
  static const char kBreakStore[kStoreSize] = {'\n', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  const unsigned char* whole_lines_end = bytes + count / kItemsPerLine * kItemsPerLine;
  while (bytes < whole_lines_end) {
    for (size_t i = 0; i < kItemsPerLine; ++i)
      memcpy(out + i * kItemLength, table[bytes[i]], kStoreSize);
    memcpy(out + kItemsPerLine * kItemLength, kBreakStore, kStoreSize);
    out += kItemsPerLine * kItemLength + kLineBreakLength;
    bytes += kItemsPerLine;
  }
  for (const unsigned char* end = bytes + count % kItemsPerLine; bytes < end; ++bytes) {
    memcpy(out, table[*bytes], kStoreSize);
    out += kItemLength;
  }
  return out;
}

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

// Renders the whole C file of the page's size bytes into text, a buffer of
// kCFileTextSize bytes.  Returns its length.
size_t RenderCFile(const char* fname_src, const char* fname_dst, const char* array_name,
                   const unsigned char* bytes, size_t size, char* text) {
  static char item_table[kByteValues][kStoreSize];
  static bool table_built = false;
  if (!table_built) {
    BuildItemTable(item_table);
    table_built = true;
  }
  char* out = text + FormatBanner(text, fname_src, fname_dst, array_name);
  out = RenderItems(item_table, bytes, size, out);
  out += FormatTrailer(out, fname_dst, array_name, size);
  return static_cast<size_t>(out - text);
}

// Returns true when the C file an earlier run left at c_file_path holds text,
// byte for byte, after giving it the time of now, as if written again (a
// build then takes it as this run's): a run over pages that did not change
// costs a read of each C file, not a new file and a rename.
bool KeepsEarlierCFile(const char* c_file_path, const char* text, size_t length) {
  static char earlier_text[kCFileTextSize];
  uint64_t earlier_length = 0;
  // Opened for update, since keeping it sets its time: one the user may not
  // write (or a directory) does not open, and is refused by the writing,
  // whatever it holds.
  FILE* earlier = OpenRegularFile(c_file_path, true, &earlier_length);
  if (earlier == NULL)
    return false;
  // Read in one call, straight into the buffer.
  setvbuf(earlier, NULL, _IONBF, 0);
  const bool kept = earlier_length == length && fread(earlier_text, 1, length, earlier) == length &&
                    memcmp(earlier_text, text, length) == 0 && TouchStream(earlier);
  fclose(earlier);
  return kept;
}

// Writes the C file anew under a temporary name and moves it into place: one
// the plan did not find (c_file_found false) without another look at its
// name.  Returns true, or false after printing a message.
bool WriteCFile(const char* fname_dst, const char* c_file_path, bool c_file_found, const char* text,
                size_t length) {
  Replacement replacement;
  FILE* fp_dst = c_file_found ? OpenReplacement(c_file_path, &replacement)
                              : OpenNewReplacement(c_file_path, &replacement);
  if (fp_dst == NULL) {
    printf("<ERROR> destination %s can NOT be created!!!\n", fname_dst);
    return false;
  }
  // The whole text goes to the file in one write.
  setvbuf(fp_dst, NULL, _IONBF, 0);
  const bool written = ReportWrite(WriteAll(fp_dst, text, length), fname_dst);
  if (!FinishReplacement(fp_dst, &replacement, written, false)) {
    if (written)
      PrintFileError(kFileWritten, fname_dst);
    return false;
  }
  // Where the plan found no file, there is none to remove before the move.
  if (!CommitReplacement(&replacement, c_file_found ? kCommitRemovingFirst : kCommitAtomically)) {
    PrintFileError(kFileReplaced, fname_dst);
    return false;
  }
  return true;
}

}  // namespace

int FileCreate(const char* fname_src, const char* fname_real, const char* fname_dst,
               const char* c_file_path, bool c_file_found, char* array_name, PageSource* page) {
  if (page->stream == NULL) {
    printf("<ERROR> source %s not exist!!!\n", fname_src);
    RemoveCFile(c_file_path);
    return 0;
  }
  char refusal[kRefusalTextSize];
  if (FarArrayRefusal(fname_src, fname_real, page->size, refusal)) {
    printf("<ERROR> %s!!!\n", refusal);
    RemoveCFile(c_file_path);
    return 0;
  }
  if (!LoadPage(page, fname_real)) {
    RemoveCFile(c_file_path);
    return 0;
  }
  static char text[kCFileTextSize];
  const size_t length = RenderCFile(fname_src, fname_dst, array_name, page->bytes,
                                    static_cast<size_t>(page->size), text);
  const bool written = (c_file_found && KeepsEarlierCFile(c_file_path, text, length)) ||
                       WriteCFile(fname_dst, c_file_path, c_file_found, text, length);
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
