/*
 * Reads an image's entries in one walk, checking each on the way, and prints the outcome.
 * ReadImageBack ties the reporter to the collected problems, which PrintVerifyReport later prints
 * with the reporter's counts.
 */
#include "pageimg/image_entries.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "pageimg/page_bytes/gzip_header.h"

void CheckGzipFlags(ImageWalk* walk, int64_t index, const ImageEntry& entry,
                    ProblemReporter* reporter) {
  if (entry.is_compressed == 0 || entry.be_decompressed == 0)
    return;
  unsigned char head[kGzipHeaderSize + kGzipTrailerSize];
  // An entry shorter than the buffer is read only to its own end, never into what follows it.
  const size_t wanted = entry.size < sizeof head ? entry.size : sizeof head;
  // Entry offsets count from the end of the header: a header of 64 bytes and an offset of 100 give
  // position 164.
  if (!SeekImage(&walk->content,
                 static_cast<uint64_t>(walk->preamble.header.header_size) + entry.offset) ||
      ReadImage(&walk->content, head, wanted) != wanted) {
    ReportProblem(reporter, kProblemError, kWholeImage, NULL, "cannot be read: %s",
                  walk->content.failed ? strerror(errno) : "it changed while it was read");
    return;
  }
  if (!BeginsAsGzip(head, wanted)) {
    ReportProblem(reporter, kProblemWarning, index, entry.name,
                  "is_compressed %d and be_decompressed %d send it with Content-Encoding: gzip, "
                  "but it is no gzip stream",
                  entry.is_compressed, entry.be_decompressed);
  }
}

bool ReadImageBack(const ImageArguments& arguments, bool json, bool warnings,
                   ImageReadBack* image) {
  image->problems = {arguments.image, json, {}, {}};
  image->reporter = {CollectImageProblem, &image->problems, 0, 0, kErrorsBeforeStop, false};
  ImageWalk* walk = &image->walk;
  if (!StartImageWalk(arguments.image.c_str(), BodyPath(arguments), walk, &image->reporter)) {
    ReportUnopenedImage(arguments, walk->table.unopened_part);
    return false;
  }
  // Set before the first entry is read, so that no name is missed.
  walk->keeps_names = warnings;
  // A table that can be read lies within the image: its count is no claim.
  if (walk->table_readable)
    image->entries.reserve(walk->entry_count);
  ImageEntry entry;
  while (ReadNextEntry(walk, &entry, &image->reporter)) {
    image->entries.push_back(entry);
    // An entry that fails stays in the list, but the later checks, which rely on its bounds, are
    // skipped.
    if (!CheckEntry(walk, entry, &image->reporter))
      continue;
    // The walk has already stepped past this entry, so its index is one less.
    if (warnings)
      CheckGzipFlags(walk, walk->next_index - 1, entry, &image->reporter);
    CheckEntryEnd(walk, entry, &image->reporter);
  }
  // True says only that the image was opened; callers learn of errors from the reporter's counts.
  CheckImageWalkEnd(walk, &image->reporter);
  return true;
}

void PrintVerifyReport(const ImageReadBack& image) {
  PrintCollectedProblems(image.problems, NULL);
  fputs(ImageSummaryLine(image.problems.image, image.walk.next_index, image.reporter.errors,
                         image.reporter.warnings)
            .c_str(),
        stdout);
}
