// What running the minifier needs each system to do, in minify_page-posix.cc
// and minify_page-win32.cc, for the shared minify_page.cc.  Not for other
// callers.
#ifndef NETWORK_TOOL_PAGEIMG_SITE_MINIFY_SYSTEM_H_
#define NETWORK_TOOL_PAGEIMG_SITE_MINIFY_SYSTEM_H_

#include <string>

// How a run of the minifier went.
struct MinifierRun {
  std::string failure;   // why it could not be started or spoken to ("" when it ran)
  std::string said;      // what it wrote to its standard error
  bool exited;           // it ended with an exit status, not by a signal
  unsigned long status;  // the exit status, or the signal's number
};

// Runs program (found on PATH where it names no directory) with the
// arguments --type type, page on its standard input and its standard output
// appended to *minified, until it ends.  Threads may run it side by side.
MinifierRun RunMinifier(const std::string& program, const char* type, const std::string& page,
                        std::string* minified);

#endif  // NETWORK_TOOL_PAGEIMG_SITE_MINIFY_SYSTEM_H_
