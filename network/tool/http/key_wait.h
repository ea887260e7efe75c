// The pause after a per-record failure in a batch run.
#ifndef NETWORK_TOOL_HTTP_KEY_WAIT_H_
#define NETWORK_TOOL_HTTP_KEY_WAIT_H_

// Waits for one key press on the console, read without echo and without a
// prompt; any key, Ctrl-C included, lets the run go on.  When standard input
// is not a terminal (a build, a pipe, a file) nothing is read and nothing
// waits, so a build never blocks on it.
void WaitForKey();

#endif  // NETWORK_TOOL_HTTP_KEY_WAIT_H_
