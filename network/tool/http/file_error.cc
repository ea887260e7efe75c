/*
 * Every message goes through PrintTo, which puts the step's word into one fixed format; the public
 * functions differ only in the stream and in where the reason comes from.
 */
#include "http/file_error.h"

#include <errno.h>
#include <string.h>

static const char* StepText(FileStep step) {
  switch (step) {
    case kFileCreated:
      return "created";
    case kFileOpened:
      return "opened";
    case kFileRead:
      return "read";
    case kFileWritten:
      return "written";
    case kFileReplaced:
      return "replaced";
    case kFileRestored:
      return "restored";
    case kFileRewound:
      return "rewound";
    case kFileLocked:
      return "locked";
  }
  // Reached only by a value outside the enumerators; with no default case, compilers can warn of
  // one left out.
  return "used";
}

static void PrintTo(FILE* out, FileStep step, const char* name, const char* reason) {
  fprintf(out, "<ERROR> %s can NOT be %s (%s)!!!\n", name, StepText(step), reason);
}

void PrintFileError(FileStep step, const char* name) {
  // errno must still be the failed call's, so call this before anything that may change it.
  PrintTo(stdout, step, name, strerror(errno));
}

void PrintFileErrorBecause(FileStep step, const char* name, const char* reason) {
  PrintTo(stdout, step, name, reason);
}

void ReportShortRead(FILE* source, const char* name) {
  // A short read at end of file sets no errno, so only a stream error may use its text.
  if (ferror(source)) {
    PrintFileError(kFileRead, name);
  } else {
    PrintFileErrorBecause(kFileRead, name, "it ended early");
  }
}

bool ReportWrite(bool written, const char* name) {
  if (!written)
    PrintFileError(kFileWritten, name);
  return written;
}

void PrintConsoleError(int error_number) {
  PrintTo(stderr, kFileWritten, "standard output", strerror(error_number));
}
