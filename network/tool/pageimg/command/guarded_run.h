// How pageimg's programs (pageimg, pageimg-serve) run their command line, so
// that a build can trust their exit status whatever their standard streams
// are.
#ifndef NETWORK_TOOL_PAGEIMG_COMMAND_GUARDED_RUN_H_
#define NETWORK_TOOL_PAGEIMG_COMMAND_GUARDED_RUN_H_

// Runs command_line over main's arguments, standard input, output and error
// opened on the null device where they are closed.  Returns its exit status,
// or after a message beginning "pageimg: standard output cannot be written"
// 1 at least when standard output did not take all that was written to it.
int RunGuardedCommandLine(int (*command_line)(int argc, char** argv), int argc, char** argv);

#endif  // NETWORK_TOOL_PAGEIMG_COMMAND_GUARDED_RUN_H_
