// What a command of pageimg is: a row of pageimg's table (command_table.h),
// whose set-up and run functions its own file defines, they alone knowing its
// options' struct; and the exit statuses every command and pageimg-serve end
// with.
#ifndef NETWORK_TOOL_PAGEIMG_COMMAND_COMMAND_H_
#define NETWORK_TOOL_PAGEIMG_COMMAND_COMMAND_H_

#include <CLI/CLI.hpp>
#include <any>

// Exit statuses, the same for every command.
const int kExitClean = 0;     // all is well; warnings are allowed
const int kExitProblems = 1;  // problems were found
const int kExitUsage = 2;     // a usage error, or the command's own input cannot be opened

// A command's options: its own struct, made by its set-up function, filled in
// as the command line is parsed, and read by its run function.  It stays where
// it was made until the run ends.
typedef std::any CommandOptions;

struct Command {
  const char* name;
  const char* summary;  // the line --help shows beside the name
  // Makes the command's options in *options and adds them to the subcommand,
  // with its arguments and its help.
  void (*set_up)(CLI::App* subcommand, CommandOptions* options);
  // Runs the command with the options as parsed.  Returns the exit status.
  int (*run)(const CommandOptions& options);
};

#endif  // NETWORK_TOOL_PAGEIMG_COMMAND_COMMAND_H_
