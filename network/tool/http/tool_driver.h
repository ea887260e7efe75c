// The tool's modes: interactive one-file conversion, the usage text, the
// version, and the batch run over a reference list.
#ifndef NETWORK_TOOL_HTTP_TOOL_DRIVER_H_
#define NETWORK_TOOL_HTTP_TOOL_DRIVER_H_

// Runs the tool with main's arguments.  Returns the exit status: 0 after a
// run in which everything was written, 1 after any failure.
int ToolMain(int argc, char** argv);

#endif  // NETWORK_TOOL_HTTP_TOOL_DRIVER_H_
