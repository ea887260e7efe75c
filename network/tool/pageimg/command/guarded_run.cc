#include "pageimg/command/guarded_run.h"

#include <stdio.h>
#include <string.h>

#include "io/console.h"
#include "pageimg/command/command.h"

int RunGuardedCommandLine(int (*command_line)(int argc, char** argv), int argc, char** argv) {
  // A closed descriptor would be handed to the next file opened, a copy or an
  // extracted page, and the report written into it.
  GuardStandardStreams();
  const int status = command_line(argc, argv);
  const int failure = ConsoleFailure();
  if (failure == 0)
    return status;
  // A report or a dependency file that did not reach standard output must not
  // pass for one that did, nor for deps' file written with records skipped.
  fprintf(stderr, "pageimg: standard output cannot be written: %s\n", strerror(failure));
  return status == kExitUsage ? kExitUsage : kExitProblems;
}
