// pageimg serve --watch DIR --rebuild COMMAND: once a file below DIR changes
// and no further change comes for kSettleMilliseconds, COMMAND runs through the shell
// in serve's working directory, its output going to serve's log, each line
// after "rebuild: "; then the image it made is checked and served, as an
// image renamed into place is.  Changes that come while COMMAND runs make one
// more run once it ends, never a second one at once.  A COMMAND that fails is
// logged with its exit status, and the last sound image stays served.  One
// thread of its own does it all.  Linux only (inotify).
#ifndef NETWORK_TOOL_PAGEIMG_SERVE_SERVE_WATCH_H_
#define NETWORK_TOOL_PAGEIMG_SERVE_SERVE_WATCH_H_

#include "pageimg/serve/image_source.h"
#include "pageimg/serve/serve_options.h"

// How long DIR must stay unchanged before COMMAND runs.
const int kSettleMilliseconds = 200;

struct ServeWatch;

// Starts watching options.watch and every directory below it, rebuilding
// with options.rebuild into the image of source.  Returns NULL, after a
// message "pageimg: cannot watch DIR: why", when DIR cannot be watched.
ServeWatch* StartServeWatch(const ServeOptions& options, ImageSource* source);

// Stops watching, ending a run of COMMAND that is going on (SIGTERM), and
// frees watch.
void StopServeWatch(ServeWatch* watch);

#endif  // NETWORK_TOOL_PAGEIMG_SERVE_SERVE_WATCH_H_
