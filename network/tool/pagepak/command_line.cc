/*
 * Turns the arguments into one action (a packing run, the version or the usage) and its outcome
 * into the exit status. PAGEPAK_Main guards the standard streams before anything is printed, lets
 * Dispatch act, and then asks whether the console took its text. The PackCounts it owns are filled
 * during a run and printed last, on standard error, apart from the text on standard output.
 */
#include "pagepak/command_line.h"

#include <stdio.h>
#include <string.h>

#include "io/console.h"
#include "pagepak/packer.h"
#include "pagepak/page_type.h"

static void PrintUsage() {
  printf(
      "Usage: pagepak [-h|--help|--version]\n"
      "Packs the compressed page copies of the working directory (index.html.gz\n"
      "and the like) into %s and %s, and logs the run\n"
      "in %s.\n"
      "A copy is a file of the directory itself, its name at most %zu bytes, with\n"
      "a page type after the name's first dot and one more extension after that;\n"
      "the types, in any letter case and also as the start of a longer type:\n"
      " ",
      kHeadFileName, kBodyFileName, kLogFileName, kMaxCheckedNameLength);
  // The text above ends in one space and each type brings its own, which indents the list by two.
  for (size_t i = 0; i < kPageTypeCount; ++i)
    printf(" %s", compress_ext[i]);
  printf(
      "\n"
      "Every other file is passed (jquery.min.js.gz too: its type is \"min\"), and\n"
      "so is a copy that cannot be packed; subdirectories are not read.  A run\n"
      "that completes its three files, even one that left a copy out, ends with\n"
      "this line on standard error:\n"
      "  pagepak: N copies packed, M files passed, K subdirectories not read\n");
}

// Zero takes the plural: "0 copies", "1 copy", "2 copies".
static const char* CountedNoun(size_t count, const char* one, const char* many) {
  return count == 1 ? one : many;
}

// The line that closes a run that went through its listing, on a line of
// its own when the console's last one was left open.
static void PrintPackCounts(const PackCounts& counts) {
  fprintf(stderr, "%spagepak: %zu %s packed, %zu %s passed, %zu %s not read\n",
          counts.console_line_open ? "\n" : "", counts.copies_packed,
          CountedNoun(counts.copies_packed, "copy", "copies"), counts.files_passed,
          CountedNoun(counts.files_passed, "file", "files"), counts.subdirectories,
          CountedNoun(counts.subdirectories, "subdirectory", "subdirectories"));
}

// Only the first argument decides; those after it are not looked at. The usage is printed both on
// request and for an unknown argument, and the status alone tells the two apart: 0 or -1.
static int Dispatch(int argc, char** argv, PackCounts* counts) {
  if (argc < 2)
    return PAGEPAK_Run(counts);
  if (strcmp(argv[1], "--version") == 0) {
    printf("pagepak %s\n", PAGE_TOOLS_VERSION);
    return 0;
  }
  PrintUsage();
  return strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0 ? 0 : -1;
}

int PAGEPAK_Main(int argc, char** argv) {
  GuardStandardStreams();
  PackCounts counts;
  // Only a packing run is handed the counts, so after --version or the usage counted is still
  // false and no closing line appears.
  memset(&counts, 0, sizeof counts);
  const int status = Dispatch(argc, argv, &counts);
  // The console first, so that the count follows it where both are shown.
  const int failure = ConsoleFailure();
  if (counts.counted)
    PrintPackCounts(counts);
  // A console failure overrides even a status of 0; without one, the status of Dispatch stands.
  if (failure == 0)
    return status;
  // A build must not take a lost message for success.
  PAGEPAK_ReportWriteFailure(stderr, "standard output", failure);
  return -1;
}
