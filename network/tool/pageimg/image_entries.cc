#include "pageimg/image_entries.h"

#include <errno.h>
#include <string.h>

#include "pageimg/page_bytes/gzip_header.h"

void CheckGzipFlags(ImageWalk* walk, int64_t index, const ImageEntry& entry,
                    ProblemReporter* reporter) {
  if (entry.is_compressed == 0 || entry.be_decompressed == 0)
    return;
  unsigned char head[kGzipHeaderSize + kGzipTrailerSize];
  const size_t wanted = entry.size < sizeof head ? entry.size : sizeof head;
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

bool ReadImageEntries(const ImageArguments& arguments, bool names_used_twice, ImageWalk* walk,
                      ProblemReporter* reporter, std::vector<ImageEntry>* entries) {
  if (!StartImageWalk(arguments.image.c_str(), BodyPath(arguments), walk, reporter))
    return false;
  walk->keeps_names = names_used_twice;
  ImageEntry entry;
  while (ReadNextEntry(walk, &entry, reporter)) {
    entries->push_back(entry);
    if (!CheckEntry(walk, entry, reporter))
      continue;
    CheckGzipFlags(walk, walk->next_index - 1, entry, reporter);
    CheckEntryEnd(walk, entry, reporter);
  }
  CheckImageWalkEnd(walk, reporter);
  return true;
}
