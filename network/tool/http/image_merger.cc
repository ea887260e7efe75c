#include "http/image_merger.h"

#include <stdio.h>

#include "http/file_error.h"
#include "http/page_source.h"
#include "http/tool_files.h"
#include "image/page_image.h"
#include "io/block_copy.h"
#include "io/file_identity.h"
#include "io/stream_io.h"

namespace {

// Offset of the next file's content within the content area.
uint32_t curr_offset = 0;

// What this run appended to tmp_head, as curr_offset is what it appended to
// tmp_con: where a failed append is cut back to, and what the image is built
// from.
uint64_t head_length_written = 0;

// tmp_head and tmp_con, open for appending from FileMergeStart to
// FileMergeEnd: a record costs its writes, not two opens and closes.
FILE* fp_head = NULL;
FILE* fp_con = NULL;

// Copies exactly size bytes from src to dst, chunk by chunk.  Returns true, or
// false after printing a message naming the file that failed.
bool CopyBytes(FILE* dst, const char* dst_name, FILE* src, const char* src_name, uint64_t size) {
  static Block block;
  const BlockCopy copy = CopyBlocks(ReadStreamBlock, src, size, dst, &block);
  if (copy.source_short) {
    ReportShortRead(src, src_name);
    return false;
  }
  return ReportWrite(!copy.write_failed, dst_name);
}

// Writes the NUL that ends every file in the content area.  Returns true, or
// false after printing a message.
bool WriteTerminator(FILE* dst, const char* dst_name) {
  const unsigned char kTerminator = 0;
  return ReportWrite(WriteAll(dst, &kTerminator, 1), dst_name);
}

// Opens name for appending, unbuffered, so that each record's bytes go out
// in its own writes and a failed one is the record's.  Returns the stream, or
// NULL after printing a message.
FILE* OpenForAppend(const char* name) {
  FILE* stream = OpenOutput(name, "ab");
  if (stream == NULL) {
    PrintFileError(kFileOpened, name);
    return NULL;
  }
  setvbuf(stream, NULL, _IONBF, 0);
  return stream;
}

// Cuts name, open as stream, back to length, what the run had written before
// a failed append.  Prints a message when even that fails.
void CutBack(FILE* stream, const char* name, uint64_t length) {
  clearerr(stream);
  if (!TruncateFile(name, length))
    PrintFileError(kFileRestored, name);
}

// Appends the content of the page (real_p) and its NUL to tmp_con.  Returns
// true, or false after printing a message, with tmp_con as it was.
bool AppendContent(PageSource* page, const char* real_p) {
  bool written;
  if (PageFitsInMemory(*page)) {
    if (!LoadPage(page, real_p))
      return false;
    written =
        ReportWrite(WriteAll(fp_con, page->bytes, static_cast<size_t>(page->size) + 1), content_p);
  } else {
    written = CopyBytes(fp_con, content_p, page->stream, real_p, page->size) &&
              WriteTerminator(fp_con, content_p);
  }
  if (!written)
    CutBack(fp_con, content_p, curr_offset);
  return written;
}

// Appends the encoded entry to tmp_head.  Returns true, or false after
// printing a message, with tmp_head as it was.
bool AppendEntry(const FileEntry& entry) {
  unsigned char encoded[kFileEntrySize];
  EncodeFileEntry(entry, encoded);
  const bool written = ReportWrite(WriteAll(fp_head, encoded, kFileEntrySize), head_p);
  if (!written)
    CutBack(fp_head, head_p, head_length_written);
  return written;
}

// Closes the temporaries held open since FileMergeStart.  Returns true, or
// false after printing a message: a close can be where a write shows it
// failed.
bool CloseTemporaries() {
  bool closed = true;
  FILE** streams[] = {&fp_head, &fp_con};
  const char* names[] = {head_p, content_p};
  for (size_t i = 0; i < 2; ++i) {
    if (*streams[i] == NULL)
      continue;
    if (!CloseChecked(*streams[i]) && closed) {
      PrintFileError(kFileWritten, names[i]);
      closed = false;
    }
    *streams[i] = NULL;
  }
  return closed;
}

// Takes the length of the temporary file name.  Returns true, or false after
// printing a message.
bool TemporaryLength(const char* name, uint64_t* length) {
  FILE* stream = OpenBlockInput(name, length);
  if (stream == NULL) {
    PrintFileError(kFileOpened, name);
    return false;
  }
  fclose(stream);
  return true;
}

// Returns true when the temporary file name holds the expected bytes, or
// false after printing a message: something else wrote to it, and an image
// built from it would not be the pages of this run.
bool HoldsWhatWasWritten(const char* name, uint64_t expected) {
  uint64_t length = 0;
  if (!TemporaryLength(name, &length))
    return false;
  if (length == expected)
    return true;
  printf("<ERROR> %s holds %llu bytes, but this run wrote %llu!!!\n", name,
         static_cast<unsigned long long>(length), static_cast<unsigned long long>(expected));
  return false;
}

// Writes the preamble as the first bytes of the new image.  Returns true, or
// false after printing a message.
bool WritePreamble(FILE* fp_merge, const char* image_name, uint64_t head_length,
                   uint64_t content_length) {
  const uint64_t kLargestField = UINT32_MAX;
  if (head_length > kLargestField - kImageHeaderSize || content_length > kLargestField) {
    printf("<ERROR> %s can NOT hold %s and %s!!!\n", image_name, head_p, content_p);
    return false;
  }
  ImageHeader header;
  header.header_size = static_cast<uint32_t>(head_length + kImageHeaderSize);
  header.content_size = static_cast<uint32_t>(content_length);
  unsigned char encoded[kImageHeaderSize];
  EncodeImageHeader(header, encoded);
  return ReportWrite(WriteAll(fp_merge, encoded, kImageHeaderSize), image_name);
}

}  // namespace

uint32_t NextContentOffset() {
  return curr_offset;
}

int FileMergeStart() {
  CloseTemporaries();
  // Empty temporaries start an empty content area, however many runs one
  // process makes.
  curr_offset = 0;
  head_length_written = 0;
  const char* names[] = {head_p, content_p};
  for (const char* name : names) {
    FILE* stream = OpenOutput(name, "wb");
    if (stream == NULL || !CloseChecked(stream)) {
      PrintFileError(kFileCreated, name);
      return 0;
    }
  }
  fp_head = OpenForAppend(head_p);
  fp_con = fp_head != NULL ? OpenForAppend(content_p) : NULL;
  if (fp_con == NULL) {
    CloseTemporaries();
    return 0;
  }
  return 1;
}

int FileMergeEmptyByName() {
  const char* names[] = {head_p, content_p};
  for (const char* name : names) {
    PathKind kind;
    FileIdentity identity;
    if (!LookAtName(name, &kind, &identity) ||
        (kind != kPathLink && !WriteWholeReplacementOfName(name, "", 0))) {
      PrintFileError(kFileCreated, name);
      return 0;
    }
  }
  return 1;
}

int FileMerge(const char* src_p, const char* real_p, int16_t is_compressed, int16_t be_decompressed,
              PageSource* page) {
  if (page->stream == NULL) {
    printf("<ERROR> source %s not exist!!!\n", real_p);
    return 0;
  }
  FileEntry entry;
  if (!ContentFits(curr_offset, page->size)) {
    printf("<ERROR> source %s is too large for the page image!!!\n", real_p);
    return 0;
  }
  if (!SetEntryName(&entry, src_p)) {
    printf("<ERROR> page name %s is longer than %u characters!!!\n", src_p,
           static_cast<unsigned int>(kEntryNameMax));
    return 0;
  }
  entry.size = static_cast<uint32_t>(page->size);
  entry.offset = curr_offset;
  entry.is_compressed = is_compressed;
  entry.be_decompressed = be_decompressed;

  // The content goes first and the entry only behind it, and a failed entry
  // takes its content back out: the image holds the file whole or not at all.
  if (!AppendContent(page, real_p))
    return 0;
  if (!AppendEntry(entry)) {
    CutBack(fp_con, content_p, curr_offset);
    return 0;
  }
  curr_offset += entry.size + 1;
  head_length_written += kFileEntrySize;
  return 1;
}

int FileMergeEnd(const char* image_name, Replacement* image) {
  if (!CloseTemporaries() || !HoldsWhatWasWritten(head_p, head_length_written) ||
      !HoldsWhatWasWritten(content_p, curr_offset))
    return 0;
  FILE* fp_merge = OpenReplacement(image_name, image);
  if (fp_merge == NULL) {
    PrintFileError(kFileCreated, image_name);
    return 0;
  }
  const bool written = WritePreamble(fp_merge, image_name, head_length_written, curr_offset) &&
                       Merge(fp_merge, image_name, head_p, 0) &&
                       Merge(fp_merge, image_name, content_p, 0);
  if (!FinishReplacement(fp_merge, image, written, true)) {
    if (written)
      PrintFileError(kFileWritten, image_name);
    return 0;
  }
  return 1;
}

int Merge(FILE* dst, const char* dst_name, const char* src_p, unsigned char flag) {
  uint64_t size = 0;
  FILE* src = OpenBlockInput(src_p, &size);
  if (src == NULL) {
    printf("<ERROR> open src file fail! (Merge)\n");
    return 0;
  }
  bool copied = CopyBytes(dst, dst_name, src, src_p, size);
  if (copied && flag == 1)
    copied = WriteTerminator(dst, dst_name);
  fclose(src);
  return copied ? 1 : 0;
}
