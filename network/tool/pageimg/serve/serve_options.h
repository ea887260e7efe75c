// pageimg serve's options, set up alike by pageimg, whose command table
// gives serve its help and its usage errors, and by pageimg-serve, which
// reads the same command line again to run the server.
#ifndef NETWORK_TOOL_PAGEIMG_SERVE_SERVE_OPTIONS_H_
#define NETWORK_TOOL_PAGEIMG_SERVE_SERVE_OPTIONS_H_

#include <string>

#include "pageimg/command/command.h"
#include "pageimg/command/image_arguments.h"

struct ServeOptions {
  ImageArguments arguments;
  int port = 8080;
  std::string bind = "127.0.0.1";
  std::string index;  // empty: index.html, then index.htm
  std::string prefix;
  bool quiet = false;
};

// Makes a ServeOptions in *options and adds its options, arguments and help
// to the subcommand.
void SetUpServeCommand(CLI::App* subcommand, CommandOptions* options);

#endif  // NETWORK_TOOL_PAGEIMG_SERVE_SERVE_OPTIONS_H_
