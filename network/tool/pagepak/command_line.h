// pagepak's command line: the options every console program has, apart from
// the packing itself, which takes no arguments.
#ifndef NETWORK_TOOL_PAGEPAK_COMMAND_LINE_H_
#define NETWORK_TOOL_PAGEPAK_COMMAND_LINE_H_

// Runs pagepak with main's arguments: none packs the working directory, -h or
// --help prints the usage, --version the version, and anything else the
// usage, writing nothing.  Returns the exit status: 0, or -1 after a failure
// (a usage error, a failed run, a console that did not take its text).
int PAGEPAK_Main(int argc, char** argv);

#endif  // NETWORK_TOOL_PAGEPAK_COMMAND_LINE_H_
