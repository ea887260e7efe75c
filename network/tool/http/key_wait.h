// The pause after a per-record failure in a batch run.
#ifndef NETWORK_TOOL_HTTP_KEY_WAIT_H_
#define NETWORK_TOOL_HTTP_KEY_WAIT_H_

// Waits for one key press, read without echo and without a prompt; any key,
// Ctrl-C included, lets the run go on.  When standard input is not a terminal
// it reads one byte or meets end of file, so a build without input never blocks.
void WaitForKey();

#endif  // NETWORK_TOOL_HTTP_KEY_WAIT_H_
