// pageimg-serve's command line: the words that follow "serve" on pageimg's,
// which pageimg hands on as given once it has parsed them, read again with
// serve's own set-up.
#ifndef NETWORK_TOOL_PAGEIMG_SERVE_SERVE_CLI_H_
#define NETWORK_TOOL_PAGEIMG_SERVE_SERVE_CLI_H_

// Parses main's arguments as serve's and serves the image until SIGINT or
// SIGTERM, standard input, output and error guarded as pageimg guards them.
// Returns serve's exit status: 2, after a message on standard error, for a
// usage error.
int PageimgServeMain(int argc, char** argv);

#endif  // NETWORK_TOOL_PAGEIMG_SERVE_SERVE_CLI_H_
