// What verify checks of an image beside its soundness, and an image read
// whole, checked as verify checks it, for the commands that weigh or compare
// all its entries at once (size, diff).
#ifndef NETWORK_TOOL_PAGEIMG_IMAGE_ENTRIES_H_
#define NETWORK_TOOL_PAGEIMG_IMAGE_ENTRIES_H_

#include <stdint.h>

#include <vector>

#include "image/image_check.h"
#include "pageimg/command/image_arguments.h"
#include "pageimg/command/problems.h"

// Warns when the entry, which lies within the image, is flagged to be sent
// with Content-Encoding: gzip (both flags non-zero) but does not begin as a
// gzip stream: a browser would be sent garbage.
void CheckGzipFlags(ImageWalk* walk, int64_t index, const ImageEntry& entry,
                    ProblemReporter* reporter);

// An image read whole: its walk, left open for its files to be read, its
// entries in table order, and what was found.  It stays where it was read:
// the reporter points at the problems.
struct ImageReadBack {
  ImageWalk walk;
  std::vector<ImageEntry> entries;
  CollectedImageProblems problems;
  ProblemReporter reporter;
};

// Reads the image of arguments into *image, checked as verify checks it but
// for what gives warnings alone (names used twice, gzip flags), which is
// looked for only with warnings; problems are kept as JSON objects with
// json.  Returns true, or false after printing to standard error that a file
// cannot be opened, nothing then left open.
bool ReadImageBack(const ImageArguments& arguments, bool json, bool warnings, ImageReadBack* image);

// Prints as text what verify prints of an image read with warnings: each
// problem, then the line that counts them.
void PrintVerifyReport(const ImageReadBack& image);

#endif  // NETWORK_TOOL_PAGEIMG_IMAGE_ENTRIES_H_
