// pageimg's commands: one table of them (command_table.cc), in the order
// --help lists them.  A command is a file of its own that defines its set-up
// and run functions, which alone know its options' struct, and one row of the
// table.
#ifndef NETWORK_TOOL_PAGEIMG_COMMAND_H_
#define NETWORK_TOOL_PAGEIMG_COMMAND_H_

#include <stddef.h>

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

extern const Command kCommands[];

// The words of the command line after the command's name, as given, ended by
// a NULL as main's argv is: for a command that hands them on to a program of
// its own.  Set before the command runs.
extern char** g_command_words;
extern const size_t kCommandCount;

#endif  // NETWORK_TOOL_PAGEIMG_COMMAND_H_
