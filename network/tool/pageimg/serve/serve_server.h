// The server of pageimg serve: an HTTP/1.1 server of an image's entries and
// nothing else, so that a firmware's pages can be looked at in a browser
// before they are flashed.  It runs in pageimg-serve alone, the one program
// that loads the HTTP library and the TLS and compression libraries it
// brings.  POSIX only.
#ifndef NETWORK_TOOL_PAGEIMG_SERVE_SERVE_SERVER_H_
#define NETWORK_TOOL_PAGEIMG_SERVE_SERVE_SERVER_H_

#include "pageimg/serve/serve_options.h"

// Checks the image and serves it until SIGINT or SIGTERM.  Returns the exit
// status serve's --help gives, after a message beginning "pageimg: " for a
// failure of its own, or verify's report on standard output for an image
// that is not sound.
int RunServe(const ServeOptions& options);

#endif  // NETWORK_TOOL_PAGEIMG_SERVE_SERVE_SERVER_H_
