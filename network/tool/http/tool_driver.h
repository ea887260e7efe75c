// The tool's modes: interactive one-file conversion, the usage text, and the
// batch run over a reference list.
#ifndef NETWORK_TOOL_HTTP_TOOL_DRIVER_H_
#define NETWORK_TOOL_HTTP_TOOL_DRIVER_H_

// Runs the tool with main's arguments.  Returns the exit status.
int ToolMain(int argc, char** argv);

#endif  // NETWORK_TOOL_HTTP_TOOL_DRIVER_H_
