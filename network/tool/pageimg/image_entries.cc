#include "pageimg/image_entries.h"

bool ReadImageEntries(const ImageArguments& arguments, bool names_used_twice, ImageWalk* walk,
                      ProblemReporter* reporter, std::vector<ImageEntry>* entries,
                      const EntryVisit& visit) {
  if (!StartImageWalk(arguments.image.c_str(), BodyPath(arguments), walk, reporter))
    return false;
  walk->keeps_names = names_used_twice;
  ImageEntry entry;
  while (ReadNextEntry(walk, &entry, reporter)) {
    entries->push_back(entry);
    if (!CheckEntry(walk, entry, reporter))
      continue;
    if (visit && SeekImage(&walk->content,
                           static_cast<uint64_t>(walk->preamble.header.header_size) + entry.offset))
      visit(walk, entry);
    CheckEntryEnd(walk, entry, reporter);
  }
  CheckImageWalkEnd(walk, reporter);
  return true;
}
