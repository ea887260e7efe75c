// pageimg's command line: one subcommand a command, --help for each, and
// --version.
#ifndef NETWORK_TOOL_PAGEIMG_PAGEIMG_CLI_H_
#define NETWORK_TOOL_PAGEIMG_PAGEIMG_CLI_H_

// Parses main's arguments and runs the command they name, standard input,
// output and error opened on the null device where they are closed.  Returns
// the exit status: 2, after a message on standard error, for a usage error;
// 1 at least when standard output did not take all that was written to it.
int PageimgMain(int argc, char** argv);

#endif  // NETWORK_TOOL_PAGEIMG_PAGEIMG_CLI_H_
