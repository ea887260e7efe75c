#include "pagepak/packer.h"

#include <errno.h>
#include <inttypes.h>
#include <string.h>

#include "image/page_image.h"
#include "io/block_copy.h"
#include "io/file_identity.h"
#include "io/stream_io.h"
#include "pagepak/dir_listing.h"
#include "pagepak/log_time.h"
#include "pagepak/page_type.h"

const char kHeadFileName[] = "pagepak_head.tmp";
const char kBodyFileName[] = "pagepak_body.tmp";
const char kLogFileName[] = "pagepak_log.log";

// Where the next file's content starts in the content area.
static uint32_t curr_offset = 0;

// The log is a Windows text file: every line ends in CR LF on any host.
static const char kLogLineEnd[] = "\r\n";
static const size_t kLogRuleLength = 46;

struct OutputFiles {
  FILE* head;
  FILE* body;
  FILE* log;
};

static const size_t kOutputCount = 3;
static const char* const kOutputNames[kOutputCount] = {kHeadFileName, kBodyFileName, kLogFileName};

// A file the run looked at, and the name it had.
struct NamedFile {
  const char* name;
  FileIdentity identity;
};

// The outputs created so far, as files: a copy that is one of them must not be
// read into the image that it is part of, and two of them must not be one.
static NamedFile outputs[kOutputCount];
static size_t output_count = 0;

// Set when a listed copy could not be packed: the run still completes the
// image of the others, but must not end as if it held them all.
static bool copy_left_out = false;

// What the run did with its listing so far; files_passed is worked out at
// the end from the files listed.
static PackCounts counts;
static size_t files_listed = 0;

void PAGEPAK_StartContentArea() {
  curr_offset = 0;
}

uint32_t PAGEPAK_NextContentOffset() {
  return curr_offset;
}

void PAGEPAK_ReportWriteFailure(FILE* out, const char* file_name, int error_number) {
  fprintf(out, "Write file %s fail! (%s)\n", file_name, strerror(error_number));
}

static void ReportWriteFailure(const char* file_name) {
  PAGEPAK_ReportWriteFailure(stdout, file_name, errno);
}

int PAGEPAK_AddHead(FILE* head, const char* name, uint32_t size, int16_t flag) {
  FileEntry entry;
  memset(&entry, 0, sizeof entry);
  const char* last_dot = strrchr(name, '.');
  size_t stem_length = last_dot != NULL ? static_cast<size_t>(last_dot - name) : strlen(name);
  if (stem_length > kEntryNameMax)
    stem_length = kEntryNameMax;
  memcpy(entry.name, name, stem_length);
  entry.size = size;
  entry.offset = curr_offset;
  entry.is_compressed = flag;
  entry.be_decompressed = flag;
  unsigned char record[kFileEntrySize];
  EncodeFileEntry(entry, record);
  if (!WriteAll(head, record, sizeof record)) {
    ReportWriteFailure(kHeadFileName);
    return -1;
  }
  curr_offset += size + 1;
  return 0;
}

// Returns the output that is the file identity, or NULL.
static const NamedFile* OutputThatIs(const FileIdentity& identity) {
  for (size_t i = 0; i < output_count; ++i) {
    if (SameFile(identity, outputs[i].identity))
      return &outputs[i];
  }
  return NULL;
}

static bool IsOutput(FILE* source) {
  FileIdentity identity;
  return IdentifyStream(source, &identity) && OutputThatIs(identity) != NULL;
}

AddBodyResult PAGEPAK_AddBody(FILE* body, const char* file_name, uint32_t* copied) {
  *copied = 0;
  FILE* source = OpenForReading(file_name);
  if (source != NULL && IsOutput(source)) {
    fclose(source);
    source = NULL;
  }
  if (source == NULL) {
    printf("PAGEPAK_AddBody(): cannot open file %s!\n", file_name);
    return kBodySourceUnopened;
  }
  // A copy that grew since it was listed is cut where the content area and
  // its NUL would no longer fit the 32-bit fields.
  const uint32_t room = curr_offset < UINT32_MAX ? UINT32_MAX - curr_offset - 1 : 0;
  // Streamed in blocks, so memory stays small whatever the size of a file.
  static Block block;
  const BlockCopy copy = CopyBlocks(ReadStreamBlock, source, room, body, &block);
  if (copy.write_failed) {
    ReportWriteFailure(kBodyFileName);
    fclose(source);
    return kBodyFailed;
  }
  if (ferror(source)) {
    printf("Read file %s fail! (%s)\n", file_name, LastErrorText());
    fclose(source);
    return kBodyFailed;
  }
  fclose(source);
  const unsigned char terminator = 0;
  if (!WriteAll(body, &terminator, sizeof terminator)) {
    ReportWriteFailure(kBodyFileName);
    return kBodyFailed;
  }
  *copied = static_cast<uint32_t>(copy.copied);
  return kBodyAdded;
}

// Returns 0, or -1 after printing that the log could not be written.
static int CheckLogWrite(int written) {
  if (written >= 0)
    return 0;
  ReportWriteFailure(kLogFileName);
  return -1;
}

static int WriteLogOpening(FILE* log) {
  char time_text[kLogTimeSize];
  if (PAGEPAK_CurrentLogTime(time_text) != 0)
    return -1;
  char rule[kLogRuleLength + 1];
  memset(rule, '=', kLogRuleLength);
  rule[kLogRuleLength] = '\0';
  return CheckLogWrite(fprintf(log, "Created time%s\t - %s%s%s%s", kLogLineEnd, time_text,
                               kLogLineEnd, rule, kLogLineEnd));
}

// The log names a copy by its name cut at the second ".", the entry by its
// name cut at the last one: they differ only for names with more dots.
static int WriteLogCopyLine(FILE* log, const char* name, uint32_t size) {
  const char* first_dot = strchr(name, '.');
  const char* second_dot = first_dot != NULL ? strchr(first_dot + 1, '.') : NULL;
  const size_t page_length =
      second_dot != NULL ? static_cast<size_t>(second_dot - name) : strlen(name);
  return CheckLogWrite(fprintf(log, "%.*s - compression file %" PRIu32 ".%s",
                               static_cast<int>(page_length), name, size, kLogLineEnd));
}

// Packs one compressed copy: its bytes, its entry, its log line.  A copy left
// out gets none of them, so the log lists what the image holds.  Returns 0
// when the run goes on, -1 when it stops.
static int PackCopy(const OutputFiles* files, const ListedEntry* entry) {
  if (!ContentFits(curr_offset, entry->size)) {
    printf("file is too large (max %" PRIu32 " bytes).\n", UINT32_MAX);
    copy_left_out = true;
    return 0;
  }
  uint32_t copied = 0;
  const AddBodyResult added = PAGEPAK_AddBody(files->body, entry->name, &copied);
  if (added == kBodySourceUnopened) {
    copy_left_out = true;
    return 0;
  }
  if (added == kBodyFailed)
    return -1;
  // The entry follows the bytes, and holds the number actually copied, so head
  // and body agree even for a copy that changed since it was listed.
  if (PAGEPAK_AddHead(files->head, entry->name, copied, kCompressedCopyFlag) != 0)
    return -1;
  if (WriteLogCopyLine(files->log, entry->name, copied) != 0)
    return -1;
  printf("compression file.\n");
  ++counts.copies_packed;
  return 0;
}

// Leaves out a copy whose name the ANSI code page cannot hold, on the console
// and in the log: by that name the run would read another file or none.
// Returns 0 when the run goes on, -1 when it stops.
static int PassCopyOutsideCodePage(const OutputFiles* files, const ListedEntry* entry) {
  printf("file name has a character the ANSI code page lacks.\n");
  copy_left_out = true;
  return CheckLogWrite(fprintf(files->log,
                               "%s - not packed: its name has a character the ANSI code page "
                               "lacks.%s",
                               entry->name, kLogLineEnd));
}

// Packs a listed entry when it is a compressed page copy, after saying so on
// the console, says why not for another file with a type, and counts it.
// Returns 0 when the run goes on, -1 when it stops.
static int PackListedEntry(const OutputFiles* files, const ListedEntry* entry) {
  const NameKind kind = PAGEPAK_ClassifyEntry(*entry);
  if (kind == kNameOfListedDirectory)
    return 0;
  if (kind == kNameOfSubdirectory) {
    ++counts.subdirectories;
    return 0;
  }
  ++files_listed;
  if (kind == kNameWithoutType)
    return 0;
  printf("Check file %s...", entry->name);
  counts.console_line_open = kind == kNameOfPage;
  switch (kind) {
    case kNameTooLong:
      printf("file name is too long (max %zu).\n", kMaxCheckedNameLength);
      return 0;
    case kNameOfUnknownType:
      printf("Pass ... \n");
      return 0;
    case kNameOfCompressedCopy:
      return PackCopy(files, entry);
    case kNameOutsideCodePage:
      return PassCopyOutsideCodePage(files, entry);
    case kNameWithoutType:
    case kNameOfSubdirectory:
    case kNameOfListedDirectory:
    case kNameOfPage:  // the page itself: the console line stays open
      return 0;
  }
  return 0;
}

static int WritePlaceholderPreamble(FILE* head) {
  const ImageHeader unknown_sizes = {0, 0};
  unsigned char preamble[kImageHeaderSize];
  EncodeImageHeader(unknown_sizes, preamble);
  memset(preamble + kHeaderSizeOffset, kSizesPlaceholder, kImageHeaderSize - kHeaderSizeOffset);
  if (WriteAll(head, preamble, sizeof preamble))
    return 0;
  ReportWriteFailure(kHeadFileName);
  return -1;
}

// Writes the lengths of the head and body files, the image's two sizes, over
// the placeholder.
static int PatchSizes(const OutputFiles* files) {
  uint64_t header_size = 0;
  if (!StreamLength(files->head, &header_size)) {
    ReportWriteFailure(kHeadFileName);
    return -1;
  }
  uint64_t content_size = 0;
  if (!StreamLength(files->body, &content_size)) {
    ReportWriteFailure(kBodyFileName);
    return -1;
  }
  unsigned char sizes[2 * kSizeFieldSize];
  PutLittleEndian32(sizes, static_cast<uint32_t>(header_size));
  PutLittleEndian32(sizes + kSizeFieldSize, static_cast<uint32_t>(content_size));
  if (fseek(files->head, static_cast<long>(kHeaderSizeOffset), SEEK_SET) != 0 ||
      !WriteAll(files->head, sizes, sizeof sizes)) {
    ReportWriteFailure(kHeadFileName);
    return -1;
  }
  return 0;
}

// Creates name empty, or truncates it, and notes which file it is.  The log
// is binary too: its CR LF line ends are written as they stand.  Returns
// NULL after printing that it could not be created, or that it is the same
// file as an output created before (links at the own names): one would be
// written over the other.
static FILE* CreateOutput(const char* name, const char* mode) {
  FILE* stream = OpenOutput(name, mode);
  if (stream == NULL) {
    printf("Create file %s fail!\n", name);
    return NULL;
  }
  NamedFile* created = &outputs[output_count];
  if (!IdentifyStream(stream, &created->identity))
    return stream;
  if (const NamedFile* earlier = OutputThatIs(created->identity)) {
    printf("%s is the same file as %s!\n", name, earlier->name);
    fclose(stream);
    return NULL;
  }
  created->name = name;
  ++output_count;
  return stream;
}

// Closes every stream that is open.  Returns 0, or -1 after printing each
// file that could not be completed.
static int CloseOutputs(OutputFiles* files) {
  int status = 0;
  FILE** const streams[kOutputCount] = {&files->head, &files->body, &files->log};
  for (size_t i = 0; i < kOutputCount; ++i) {
    if (*streams[i] == NULL)
      continue;
    if (!CloseChecked(*streams[i])) {
      ReportWriteFailure(kOutputNames[i]);
      status = -1;
    }
    *streams[i] = NULL;
  }
  return status;
}

// Closes after a failure that was reported already; what the files hold then
// is what was written so far.
static void AbandonOutputs(OutputFiles* files) {
  FILE* const streams[] = {files->head, files->body, files->log};
  for (FILE* stream : streams) {
    if (stream != NULL)
      fclose(stream);
  }
  files->head = files->body = files->log = NULL;
}

static int WriteImage(OutputFiles* files, const DirListing* listing) {
  if ((files->head = CreateOutput(kHeadFileName, "w+b")) == NULL)
    return -1;
  if (WritePlaceholderPreamble(files->head) != 0)
    return -1;
  if ((files->body = CreateOutput(kBodyFileName, "wb")) == NULL)
    return -1;
  if ((files->log = CreateOutput(kLogFileName, "wb")) == NULL)
    return -1;
  if (WriteLogOpening(files->log) != 0)
    return -1;
  for (size_t i = 0; i < listing->count; ++i) {
    if (PackListedEntry(files, &listing->entries[i]) != 0)
      return -1;
  }
  return PatchSizes(files);
}

// Refuses the run when an output name that exists is, links followed, the
// same file as a copy the run would read: creating the output would cut the
// copy before it is read.  A name that is not there yet matches nothing.
// Returns 0, or -1 after printing each output name and copy that match.
static int RefuseOutputsThatAreCopies(const DirListing* listing) {
  NamedFile existing[kOutputCount];
  size_t existing_count = 0;
  for (const char* name : kOutputNames) {
    if (IdentifyFile(name, &existing[existing_count].identity))
      existing[existing_count++].name = name;
  }
  int status = 0;
  for (size_t i = 0; i < listing->count && existing_count > 0; ++i) {
    const ListedEntry& entry = listing->entries[i];
    FileIdentity copy;
    if (PAGEPAK_ClassifyEntry(entry) != kNameOfCompressedCopy || !IdentifyFile(entry.name, &copy))
      continue;
    for (size_t j = 0; j < existing_count; ++j) {
      if (!SameFile(copy, existing[j].identity))
        continue;
      printf("%s is the same file as the copy %s; nothing written!\n", existing[j].name,
             entry.name);
      status = -1;
    }
  }
  return status;
}

static int PackListing(const DirListing* listing) {
  PAGEPAK_StartContentArea();
  copy_left_out = false;
  output_count = 0;
  OutputFiles files = {NULL, NULL, NULL};
  int status = WriteImage(&files, listing);
  if (status == 0) {
    status = CloseOutputs(&files);
  } else {
    AbandonOutputs(&files);
  }
  // The count of a run that stopped would not say what an image holds.
  counts.counted = status == 0;
  counts.files_passed = files_listed - counts.copies_packed;
  return copy_left_out ? -1 : status;
}

int PAGEPAK_Run(PackCounts* run_counts) {
  memset(&counts, 0, sizeof counts);
  files_listed = 0;
  DirListing listing;
  int status = PAGEPAK_ReadListing(&listing);
  if (status == 0) {
    status = RefuseOutputsThatAreCopies(&listing);
    if (status == 0)
      status = PackListing(&listing);
    PAGEPAK_FreeListing(&listing);
  }
  *run_counts = counts;
  return status;
}
