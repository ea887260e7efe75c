// The entries of an image taken whole, for the commands that weigh or compare
// them all at once (size, diff): read with verify's check of soundness.
#ifndef NETWORK_TOOL_PAGEIMG_IMAGE_ENTRIES_H_
#define NETWORK_TOOL_PAGEIMG_IMAGE_ENTRIES_H_

#include <functional>
#include <vector>

#include "image/image_check.h"
#include "pageimg/command/image_arguments.h"

// Called with each entry whose file lies within the image, the walk's
// content stream at the file's first byte.
typedef std::function<void(ImageWalk* walk, const ImageEntry& entry)> EntryVisit;

// Walks the image of arguments as verify checks it (but for names used twice,
// unless names_used_twice), handing every problem to reporter, and puts its
// entries into *entries in table order, calling visit (unless it is empty) on
// the way.  Returns false, with errno set and walk->table.unopened_part the
// file, when a file cannot be opened; the image is left open otherwise, for
// the caller to abandon.
bool ReadImageEntries(const ImageArguments& arguments, bool names_used_twice, ImageWalk* walk,
                      ProblemReporter* reporter, std::vector<ImageEntry>* entries,
                      const EntryVisit& visit);

#endif  // NETWORK_TOOL_PAGEIMG_IMAGE_ENTRIES_H_
