#include "pagepak/command_line.h"

#include <stdio.h>
#include <string.h>

#include "io/console.h"
#include "pagepak/packer.h"

static void PrintUsage() {
  printf(
      "Usage: pagepak [-h|--help|--version]\n"
      "Packs the compressed page copies of the working directory (index.html.gz\n"
      "and the like) into %s and %s, and logs the run\n"
      "in %s.\n",
      kHeadFileName, kBodyFileName, kLogFileName);
}

static int Dispatch(int argc, char** argv) {
  if (argc < 2)
    return PAGEPAK_Run();
  if (strcmp(argv[1], "--version") == 0) {
    printf("pagepak %s\n", PAGE_TOOLS_VERSION);
    return 0;
  }
  PrintUsage();
  return strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0 ? 0 : -1;
}

int PAGEPAK_Main(int argc, char** argv) {
  GuardStandardStreams();
  const int status = Dispatch(argc, argv);
  const int failure = ConsoleFailure();
  if (failure == 0)
    return status;
  // A build must not take a lost message for success.
  PAGEPAK_ReportWriteFailure(stderr, "standard output", failure);
  return -1;
}
