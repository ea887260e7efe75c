// Whether a page image is sound, as both writers leave it: the signature and
// tag, header_size 41 + 32 n within the image, content_size the length behind
// the head, every name NUL-ended and not empty, offsets chained from 0 by each
// file's size and its NUL, every file and its NUL within the image; and, as
// warnings, names used twice.
//
// The check walks the table once, entry by entry, with a second stream for the
// contents, so that a caller can compare each file's bytes on the way.  What
// it keeps grows with the entries only while the image is sound: a table of
// garbage may claim 134 million entries, and once one problem shows it is not
// sound, no more names are collected for the check of names used twice.  A
// caller may also stop the walk after a number of errors.
#ifndef NETWORK_TOOL_IMAGE_IMAGE_CHECK_H_
#define NETWORK_TOOL_IMAGE_IMAGE_CHECK_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "image/image_reader.h"

enum ProblemSeverity { kProblemError, kProblemWarning };

// Index of the image as a whole where a problem names no entry.
const int64_t kWholeImage = -1;

struct ImageProblem {
  ProblemSeverity severity;
  int64_t entry;         // its index in the table, or kWholeImage
  const char* name;      // the entry's name, or NULL for the image as a whole
  const char* text;      // what is wrong
  unsigned long line;    // in the entry's file, from 1; 0 for none
  unsigned long column;  // in bytes, from 1; 0 for none
};

// After this many errors verify and list stop: the rest of a garbage image
// would only repeat them.
const unsigned long kErrorsBeforeStop = 100;

// Where problems go, and how many there were.
struct ProblemReporter {
  void (*report)(void* context, const ImageProblem& problem);
  void* context;
  unsigned long errors;
  unsigned long warnings;
  // The errors after which the walk stops (0: it never does), and whether it
  // has: the error that reaches the limit is followed by a last problem
  // "stopped after N errors", which counts as none, and later problems are
  // neither reported nor counted.
  unsigned long error_limit;
  bool stopped;
};

#if defined(__GNUC__)
#define IMAGE_PRINTF_FORMAT(format_index, first_arg) \
  __attribute__((format(printf, format_index, first_arg)))
#else
#define IMAGE_PRINTF_FORMAT(format_index, first_arg)
#endif

// Formats one problem and hands it to the reporter, counting it.
void ReportProblem(ProblemReporter* reporter, ProblemSeverity severity, int64_t entry,
                   const char* name, const char* format, ...) IMAGE_PRINTF_FORMAT(5, 6);

// The same, for a problem at a line and column of the entry's file.
void ReportProblemAt(ProblemReporter* reporter, ProblemSeverity severity, int64_t entry,
                     const char* name, unsigned long line, unsigned long column, const char* format,
                     ...) IMAGE_PRINTF_FORMAT(7, 8);

struct ImageWalk {
  ImageFile table;    // reads the entry table, entry by entry
  ImageFile content;  // reads the files and the NUL behind each
  ImagePreamble preamble;
  uint64_t length;
  bool table_readable;  // header_size is 41 + 32 n and within the image
  uint32_t entry_count;
  uint32_t next_index;
  uint64_t chain_end;  // where the next file must start in the content area
  bool sound;          // no problem of the image's own soundness found yet
  // Whether the names are kept, to find those used twice (warnings) and for
  // ImageHasEntryNamed: set by StartImageWalk; a walk that needs neither may
  // clear it before the first entry.
  bool keeps_names;
  // Hash of each name in the high half, entry index in the low one: 8 bytes
  // an entry, where the names themselves would take far more.  Only the
  // entries read while the image was sound.
  std::vector<uint64_t> name_hashes;
};

// Opens the image, or head_path and body_path as one, and checks its
// preamble, reporting each problem.  Returns true, or false with errno set,
// walk->table.unopened_part the file that failed, and nothing reported when a
// file cannot be opened.
bool StartImageWalk(const char* path, const char* body_path, ImageWalk* walk,
                    ProblemReporter* reporter);

// Reads the next entry of the table into entry, without checking it.  Returns
// false after the last one, once the reporter has stopped, or after reporting
// that the image cannot be read.
bool ReadNextEntry(ImageWalk* walk, ImageEntry* entry, ProblemReporter* reporter);

// Checks the entry just read: its name, its offset in the chain, and that its
// file and NUL lie within the image.  Returns whether they do, so that the
// file may be read: from header_size + offset, size bytes.
bool CheckEntry(ImageWalk* walk, const ImageEntry& entry, ProblemReporter* reporter);

// Checks the NUL behind the file of the entry just checked, which lies within
// the image.
void CheckEntryEnd(ImageWalk* walk, const ImageEntry& entry, ProblemReporter* reporter);

// After the last entry: checks content_size against what the entries take
// and reports names used twice, leaving the image open; nothing once the
// reporter has stopped.
void CheckImageWalkEnd(ImageWalk* walk, ProblemReporter* reporter);

// CheckImageWalkEnd, then closes the image.
void FinishImageWalk(ImageWalk* walk, ProblemReporter* reporter);

// Reads entry index of the table.  Returns false when it cannot.
bool ReadEntryAt(ImageWalk* walk, uint32_t index, ImageEntry* entry);

// After CheckImageWalkEnd over an image still sound: whether an entry has the
// name.  Returns false, too, when the table cannot be read again.
bool ImageHasEntryNamed(ImageWalk* walk, const std::string& name);

// Closes the image without further checks.
void AbandonImageWalk(ImageWalk* walk);

// Walks the whole image and reports every problem.  Returns false, with errno
// set and nothing reported, when a file cannot be opened.
bool CheckImage(const char* path, const char* body_path, ProblemReporter* reporter);

#endif  // NETWORK_TOOL_IMAGE_IMAGE_CHECK_H_
