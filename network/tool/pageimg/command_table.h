// pageimg's commands: one table of them (command_table.cc), in the order
// --help lists them, each row defined by its command's own file, in this
// folder or in the room that does the command's work.
#ifndef NETWORK_TOOL_PAGEIMG_COMMAND_TABLE_H_
#define NETWORK_TOOL_PAGEIMG_COMMAND_TABLE_H_

#include <stddef.h>

#include "pageimg/command/command.h"

extern const Command kCommands[];
extern const size_t kCommandCount;

// The words of the command line after the command's name, as given, ended by
// a NULL as main's argv is: for a command that hands them on to a program of
// its own.  Set before the command runs.
extern char** g_command_words;

#endif  // NETWORK_TOOL_PAGEIMG_COMMAND_TABLE_H_
