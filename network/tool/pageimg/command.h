// One command of pageimg: its subcommand on the command line, set up by the
// command's own file, and the function that runs it once the line is parsed.
#ifndef NETWORK_TOOL_PAGEIMG_COMMAND_H_
#define NETWORK_TOOL_PAGEIMG_COMMAND_H_

#include <CLI/CLI.hpp>

// Exit statuses, the same for every command.
const int kExitClean = 0;     // all is well; warnings are allowed
const int kExitProblems = 1;  // problems were found
const int kExitUsage = 2;     // a usage error, or the command's own input cannot be opened

struct Command {
  CLI::App* app;
  int (*run)();  // returns the exit status
};

// compress needs libdeflate, which the Windows build has no package of.
#ifdef PAGEIMG_COMPRESS
#define PAGEIMG_COMPRESS_COMMAND PAGEIMG_COMMAND(Compress)
#else
#define PAGEIMG_COMPRESS_COMMAND
#endif

// Every command, in the order --help lists them.  A new command is a file
// defining SetUpNAMECommand and one line here.
#define PAGEIMG_COMMANDS   \
  PAGEIMG_COMMAND(List)    \
  PAGEIMG_COMMAND(Verify)  \
  PAGEIMG_COMMAND(Extract) \
  PAGEIMG_COMMAND(Lint)    \
  PAGEIMG_COMMAND(Deps)    \
  PAGEIMG_COMPRESS_COMMAND

// Adds the command's subcommand to pageimg's command line.
#define PAGEIMG_COMMAND(name) Command SetUp##name##Command(CLI::App* pageimg);
PAGEIMG_COMMANDS
#undef PAGEIMG_COMMAND

#endif  // NETWORK_TOOL_PAGEIMG_COMMAND_H_
