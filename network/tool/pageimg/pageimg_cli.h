// pageimg's command line: one subcommand a command, --help for each, and
// --version.
#ifndef NETWORK_TOOL_PAGEIMG_PAGEIMG_CLI_H_
#define NETWORK_TOOL_PAGEIMG_PAGEIMG_CLI_H_

// Parses main's arguments and runs the command they name.  Returns the exit
// status: 2, after a message on standard error, for a usage error.
int PageimgMain(int argc, char** argv);

#endif  // NETWORK_TOOL_PAGEIMG_PAGEIMG_CLI_H_
