#include "pageimg/pageimg_cli.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "io/console.h"
#include "pageimg/command.h"

namespace {

// Parses the arguments and runs the command they name.  Returns the exit
// status.
int RunCommandLine(int argc, char** argv) {
  CLI::App app(
      "pageimg: reads page images back, checks reference lists and makes the gzip copies of "
      "pages.",
      "pageimg");
  app.require_subcommand(1);
#ifndef PAGEIMG_COMPRESS
  app.footer(
      "compress, which makes the gzip copies, is not part of this build: it needs libdeflate, "
      "which the Windows build has no package of.");
#endif
  app.set_version_flag("--version", "pageimg " PAGEIMG_VERSION);
  std::vector<Command> commands;
#define PAGEIMG_COMMAND(name) commands.push_back(SetUp##name##Command(&app));
  PAGEIMG_COMMANDS
#undef PAGEIMG_COMMAND
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and the version are a success; CLI11's own codes for the rest
    // start at 100, where a build expects the usage status.
    return app.exit(error) == 0 ? kExitClean : kExitUsage;
  }
  for (const Command& command : commands) {
    if (command.app->parsed())
      return command.run();
  }
  return kExitUsage;
}

}  // namespace

int PageimgMain(int argc, char** argv) {
  // A closed descriptor would be handed to the next file opened, a copy or an
  // extracted page, and the report written into it.
  GuardStandardStreams();
  const int status = RunCommandLine(argc, argv);
  const int failure = ConsoleFailure();
  if (failure == 0)
    return status;
  // A report or a dependency file that did not reach standard output must not
  // pass for one that did.
  fprintf(stderr, "pageimg: standard output cannot be written: %s\n", strerror(failure));
  return status == kExitClean ? kExitProblems : status;
}
