#include "image/image_check.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "io/console.h"

static void ReportProblemOf(ProblemReporter* reporter, ProblemSeverity severity, int64_t entry,
                            const char* name, unsigned long line, unsigned long column,
                            const char* format, va_list arguments) IMAGE_PRINTF_FORMAT(7, 0);

// Both public report functions and ReportUnsound end here, so counting and the error limit work
// alike for all. The message is formatted into a local buffer, cut to its size if longer, and is
// valid only during the callback: a reporter that keeps it must copy it.
static void ReportProblemOf(ProblemReporter* reporter, ProblemSeverity severity, int64_t entry,
                            const char* name, unsigned long line, unsigned long column,
                            const char* format, va_list arguments) {
  if (reporter->stopped)
    return;
  char text[kProblemTextSize];
  vsnprintf(text, sizeof text, format, arguments);
  if (severity == kProblemError) {
    ++reporter->errors;
  } else {
    ++reporter->warnings;
  }
  const ImageProblem problem = {severity, entry, name, text, line, column};
  reporter->report(reporter->context, problem);
  // An error_limit of 0 means no limit, and warnings never stop the run. The closing message goes
  // straight to the callback and is not counted: with a limit of 1 the callback gets two problems,
  // and errors stays 1. The buffer can be used again because the first problem was already
  // delivered.
  if (severity == kProblemError && reporter->error_limit != 0 &&
      reporter->errors >= reporter->error_limit) {
    reporter->stopped = true;
    snprintf(text, sizeof text, "stopped after %lu error%s", reporter->errors,
             reporter->errors == 1 ? "" : "s");
    const ImageProblem stop = {kProblemError, kWholeImage, NULL, text, 0, 0};
    reporter->report(reporter->context, stop);
  }
}

void ReportProblem(ProblemReporter* reporter, ProblemSeverity severity, int64_t entry,
                   const char* name, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ReportProblemOf(reporter, severity, entry, name, 0, 0, format, arguments);
  va_end(arguments);
}

void ReportProblemAt(ProblemReporter* reporter, ProblemSeverity severity, int64_t entry,
                     const char* name, unsigned long line, unsigned long column, const char* format,
                     ...) {
  va_list arguments;
  va_start(arguments, format);
  ReportProblemOf(reporter, severity, entry, name, line, column, format, arguments);
  va_end(arguments);
}

// Reports an error of the image's own soundness: from here on the walk keeps
// nothing more for each entry.
static void ReportUnsound(ImageWalk* walk, ProblemReporter* reporter, int64_t entry,
                          const char* name, const char* format, ...) IMAGE_PRINTF_FORMAT(5, 6);

static void ReportUnsound(ImageWalk* walk, ProblemReporter* reporter, int64_t entry,
                          const char* name, const char* format, ...) {
  // Cleared even when the reporter has stopped and drops the message, so sound does not depend on
  // the error limit.
  walk->sound = false;
  va_list arguments;
  va_start(arguments, format);
  ReportProblemOf(reporter, kProblemError, entry, name, 0, 0, format, arguments);
  va_end(arguments);
}

// Reports that the image cannot be read on, and ends the walk of its table.
static void ReportReadFailure(ImageWalk* walk, ProblemReporter* reporter) {
  // Call this straight after the failed read, because the message takes its reason from errno. A
  // short read without a failure means that the file has become shorter than the length taken at
  // the start.
  if (walk->table.failed || walk->content.failed) {
    ReportUnsound(walk, reporter, kWholeImage, NULL, "cannot be read: %s", strerror(errno));
  } else {
    ReportUnsound(walk, reporter, kWholeImage, NULL, "ended early: it changed while it was read");
  }
  // Makes ReadNextEntry return false and CheckImageWalkEnd skip its checks, which would otherwise
  // judge a table read only in part.
  walk->table_readable = false;
}

// Reports what is wrong with the preamble and decides whether the table can
// be read.
static void CheckPreamble(ImageWalk* walk, ProblemReporter* reporter) {
  const ImageHeader& header = walk->preamble.header;
  if (!walk->preamble.signature_ok) {
    ReportUnsound(walk, reporter, kWholeImage, NULL, "signature is not \"%s\"", kImageSignature);
  }
  if (!walk->preamble.tag_ok)
    ReportUnsound(walk, reporter, kWholeImage, NULL, "tag is not \"%s\"", kImageTag);
  if (walk->preamble.sizes_unfinished) {
    ReportUnsound(walk, reporter, kWholeImage, NULL,
                  "header_size and content_size still hold pagepak's placeholder \"00000000\": "
                  "the run that wrote it did not finish");
    return;
  }
  // The first test keeps the unsigned subtraction from wrapping. A head of 137 bytes is 41 + 32 *
  // 3 and so holds three entries; 140 leaves a remainder of 3 and is refused.
  if (header.header_size < kImageHeaderSize ||
      (header.header_size - kImageHeaderSize) % kFileEntrySize != 0) {
    ReportUnsound(walk, reporter, kWholeImage, NULL, "header_size %u is not 41 + 32 n",
                  header.header_size);
    return;
  }
  if (header.header_size > walk->length) {
    ReportUnsound(walk, reporter, kWholeImage, NULL,
                  "header_size %u is beyond the image's end (%llu bytes)", header.header_size,
                  static_cast<unsigned long long>(walk->length));
    return;
  }
  const uint64_t behind_head = walk->length - header.header_size;
  // A wrong content_size is an error but does not stop the walk, since the table's place and
  // length depend on header_size alone.
  if (header.content_size != behind_head) {
    ReportUnsound(walk, reporter, kWholeImage, NULL,
                  "content_size %u, but %llu bytes follow the head", header.content_size,
                  static_cast<unsigned long long>(behind_head));
  }
  walk->table_readable = true;
  walk->entry_count =
      static_cast<uint32_t>((header.header_size - kImageHeaderSize) / kFileEntrySize);
}

bool StartImageWalk(const char* path, const char* body_path, ImageWalk* walk,
                    ProblemReporter* reporter) {
  walk->table_readable = false;
  walk->entry_count = 0;
  walk->next_index = 0;
  walk->chain_end = 0;
  walk->sound = true;
  walk->keeps_names = true;
  walk->name_hashes.clear();
  if (!OpenImage(path, body_path, &walk->table))
    return false;
  if (!OpenImage(path, body_path, &walk->content)) {
    int saved = errno;
    CloseImage(&walk->table);
    walk->table.unopened_part = walk->content.unopened_part;
    errno = saved;
    return false;
  }
  walk->length = ImageLength(walk->table);
  unsigned char preamble[kImageHeaderSize];
  size_t got = ReadImage(&walk->table, preamble, sizeof preamble);
  if (walk->table.failed) {
    ReportReadFailure(walk, reporter);
  } else if (got < sizeof preamble) {
    ReportUnsound(
        walk, reporter, kWholeImage, NULL, "%llu bytes, shorter than the %u-byte preamble",
        static_cast<unsigned long long>(walk->length), static_cast<unsigned int>(kImageHeaderSize));
  } else {
    DecodeImagePreamble(preamble, &walk->preamble);
    CheckPreamble(walk, reporter);
  }
  return true;
}

bool ReadNextEntry(ImageWalk* walk, ImageEntry* entry, ProblemReporter* reporter) {
  if (reporter->stopped || !walk->table_readable || walk->next_index >= walk->entry_count)
    return false;
  unsigned char encoded[kFileEntrySize];
  if (ReadImage(&walk->table, encoded, sizeof encoded) != sizeof encoded) {
    ReportReadFailure(walk, reporter);
    return false;
  }
  DecodeFileEntry(encoded, entry);
  // Moved on before the entry is checked, which is why CheckEntry and CheckEntryEnd take
  // next_index - 1 as the current index.
  ++walk->next_index;
  return true;
}

// FNV-1a: cheap, and spread well enough that names rarely share a hash.
static uint32_t NameHash(const char* name, size_t length) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < length; ++i) {
    hash ^= static_cast<unsigned char>(name[i]);
    hash *= 16777619u;
  }
  return hash;
}

static uint32_t NameHash(const ImageEntry& entry) {
  return NameHash(entry.name, entry.name_length);
}

bool CheckEntry(ImageWalk* walk, const ImageEntry& entry, ProblemReporter* reporter) {
  const int64_t index = walk->next_index - 1;
  if (entry.name_length == kEntryNameFieldSize) {
    ReportUnsound(walk, reporter, index, entry.name, "name field holds no NUL");
  } else if (entry.name_length == 0) {
    ReportUnsound(walk, reporter, index, entry.name, "name is empty");
  } else if (!entry.name_padded) {
    // Neither writer leaves such a field, and extract would give a list
    // that rebuilds the image without those bytes.
    ReportUnsound(walk, reporter, index, entry.name, "name field holds bytes after its NUL");
  }
  if (walk->sound && walk->keeps_names) {
    walk->name_hashes.push_back(static_cast<uint64_t>(NameHash(entry)) << 32 |
                                static_cast<uint32_t>(index));
  }
  if (entry.offset != walk->chain_end) {
    ReportUnsound(walk, reporter, index, entry.name,
                  "offset %u, but the entries before it end at %llu", entry.offset,
                  static_cast<unsigned long long>(walk->chain_end));
  }
  // The chain goes on from where it should be, so that one bad offset is one
  // problem, not one for every later entry too.
  walk->chain_end += static_cast<uint64_t>(entry.size) + 1;

  const uint64_t area = walk->length - walk->preamble.header.header_size;
  const uint64_t end = static_cast<uint64_t>(entry.offset) + entry.size + 1;
  if (end > area) {
    ReportUnsound(walk, reporter, index, entry.name,
                  "its %u bytes at offset %u and their NUL run past the image's end "
                  "(%llu bytes of content)",
                  entry.size, entry.offset, static_cast<unsigned long long>(area));
    return false;
  }
  return true;
}

// Needs an entry for which CheckEntry returned true. It reads one byte through the content handle,
// so the table's read position stays where ReadNextEntry needs it.
void CheckEntryEnd(ImageWalk* walk, const ImageEntry& entry, ProblemReporter* reporter) {
  const int64_t index = walk->next_index - 1;
  const uint64_t position =
      static_cast<uint64_t>(walk->preamble.header.header_size) + entry.offset + entry.size;
  unsigned char terminator = 0;
  if (!SeekImage(&walk->content, position) || ReadImage(&walk->content, &terminator, 1) != 1) {
    ReportReadFailure(walk, reporter);
    return;
  }
  if (terminator != 0) {
    ReportUnsound(walk, reporter, index, entry.name,
                  "no NUL behind its content (byte 0x%02X instead)", terminator);
  }
}

// Moves the table handle, so use it only once the sequential reading is over. Entry 2, for
// example, starts at 41 + 2 * 32 = 105. The index is not checked against entry_count; the callers
// here take it from name_hashes.
bool ReadEntryAt(ImageWalk* walk, uint32_t index, ImageEntry* entry) {
  unsigned char encoded[kFileEntrySize];
  const uint64_t position = kImageHeaderSize + static_cast<uint64_t>(index) * kFileEntrySize;
  if (!SeekImage(&walk->table, position) ||
      ReadImage(&walk->table, encoded, sizeof encoded) != sizeof encoded) {
    return false;
  }
  DecodeFileEntry(encoded, entry);
  return true;
}

// Among entries whose names share a hash, reports each one whose name an
// earlier entry has.
static void ReportSameNames(ImageWalk* walk, size_t first, size_t end, ProblemReporter* reporter) {
  const uint32_t kIndexMask = 0xFFFFFFFFu;
  std::vector<ImageEntry> seen;
  std::vector<uint32_t> seen_index;
  for (size_t i = first; i < end; ++i) {
    const uint32_t index = static_cast<uint32_t>(walk->name_hashes[i] & kIndexMask);
    ImageEntry entry;
    if (!ReadEntryAt(walk, index, &entry)) {
      ReportReadFailure(walk, reporter);
      return;
    }
    size_t match = 0;
    // A shared hash does not prove a shared name, so length and bytes are compared. Only distinct
    // names are kept in seen: if entries 1, 4 and 6 have one name, 4 and 6 are each reported
    // against 1.
    while (match < seen.size() && (seen[match].name_length != entry.name_length ||
                                   memcmp(seen[match].name, entry.name, entry.name_length) != 0)) {
      ++match;
    }
    if (match < seen.size()) {
      ReportProblem(reporter, kProblemWarning, index, entry.name, "entry %u has the same name",
                    seen_index[match]);
    } else {
      seen.push_back(entry);
      seen_index.push_back(index);
    }
  }
}

static void CheckNamesUnique(ImageWalk* walk, ProblemReporter* reporter) {
  std::vector<uint64_t>& hashes = walk->name_hashes;
  // Sorted, entries of one hash stand together, in table order.
  std::sort(hashes.begin(), hashes.end());
  size_t first = 0;
  while (first < hashes.size()) {
    size_t end = first + 1;
    while (end < hashes.size() && hashes[end] >> 32 == hashes[first] >> 32)
      ++end;
    // A hash that stands alone cannot be a repeated name, so the table is read again only for
    // groups of two or more.
    if (end - first > 1)
      ReportSameNames(walk, first, end, reporter);
    first = end;
  }
}

// Call it after the last ReadNextEntry, when chain_end covers the whole table. Both handles stay
// open, and the name check leaves name_hashes sorted, as ImageHasEntryNamed needs.
void CheckImageWalkEnd(ImageWalk* walk, ProblemReporter* reporter) {
  if (reporter->stopped)
    return;
  if (walk->table_readable && walk->chain_end != walk->preamble.header.content_size) {
    ReportUnsound(walk, reporter, kWholeImage, NULL,
                  "content_size %u, but the entries take %llu bytes (each file and its NUL)",
                  walk->preamble.header.content_size,
                  static_cast<unsigned long long>(walk->chain_end));
  }
  if (walk->table_readable)
    CheckNamesUnique(walk, reporter);
}

void FinishImageWalk(ImageWalk* walk, ProblemReporter* reporter) {
  CheckImageWalkEnd(walk, reporter);
  AbandonImageWalk(walk);
}

bool ImageHasEntryNamed(ImageWalk* walk, const std::string& name) {
  if (name.size() > kEntryNameMax)
    return false;
  // With the lower half zero this is the smallest value the hash can have, so lower_bound lands on
  // the group's first entry, even one with index 0. The loop goes on while the upper halves agree,
  // and the cast below keeps just the index.
  const uint64_t hash = static_cast<uint64_t>(NameHash(name.data(), name.size())) << 32;
  auto candidate = std::lower_bound(walk->name_hashes.begin(), walk->name_hashes.end(), hash);
  for (; candidate != walk->name_hashes.end() && (*candidate ^ hash) >> 32 == 0; ++candidate) {
    ImageEntry entry;
    if (!ReadEntryAt(walk, static_cast<uint32_t>(*candidate), &entry))
      return false;
    if (entry.name_length == name.size() && memcmp(entry.name, name.data(), name.size()) == 0)
      return true;
  }
  return false;
}

void AbandonImageWalk(ImageWalk* walk) {
  CloseImage(&walk->table);
  CloseImage(&walk->content);
  // Swapping with an empty vector gives the memory back, where clear() may keep it allocated.
  std::vector<uint64_t>().swap(walk->name_hashes);
}

// True means that the image could be opened, not that it is sound; what was found is in the
// reporter's counts and callbacks. On false nothing was reported, and errno holds the reason.
bool CheckImage(const char* path, const char* body_path, ProblemReporter* reporter) {
  ImageWalk walk;
  if (!StartImageWalk(path, body_path, &walk, reporter))
    return false;
  ImageEntry entry;
  while (ReadNextEntry(&walk, &entry, reporter)) {
    if (CheckEntry(&walk, entry, reporter))
      CheckEntryEnd(&walk, entry, reporter);
  }
  FinishImageWalk(&walk, reporter);
  return true;
}
