// What verify checks of an image beside its soundness, and the entries of an
// image taken whole, as verify checks them, for the commands that weigh or
// compare them all at once (size, diff).
#ifndef NETWORK_TOOL_PAGEIMG_IMAGE_ENTRIES_H_
#define NETWORK_TOOL_PAGEIMG_IMAGE_ENTRIES_H_

#include <stdint.h>

#include <vector>

#include "image/image_check.h"
#include "pageimg/command/image_arguments.h"

// Warns when the entry, which lies within the image, is flagged to be sent
// with Content-Encoding: gzip (both flags non-zero) but does not begin as a
// gzip stream: a browser would be sent garbage.
void CheckGzipFlags(ImageWalk* walk, int64_t index, const ImageEntry& entry,
                    ProblemReporter* reporter);

// Walks the image of arguments as verify checks it (but for names used twice,
// unless names_used_twice), handing every problem to reporter, and puts its
// entries into *entries in table order.  Returns false, with errno set and
// walk->table.unopened_part the file, when a file cannot be opened; the image
// is left open otherwise, for the caller to read its files and abandon it.
bool ReadImageEntries(const ImageArguments& arguments, bool names_used_twice, ImageWalk* walk,
                      ProblemReporter* reporter, std::vector<ImageEntry>* entries);

#endif  // NETWORK_TOOL_PAGEIMG_IMAGE_ENTRIES_H_
