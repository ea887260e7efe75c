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
  // The connections open at once; a further one waits in the listen backlog.
  int max_connections = 4096;
  // Seconds a connection may go without a request, from its accept or its
  // last reply on, and pause within a request head.
  int idle_timeout = 5;
  // Seconds a request head may take from its first byte.
  int head_timeout = 10;
  // Seconds a client may take to receive each block of a reply.
  int send_timeout = 10;
  // The directory whose changes run rebuild, a shell command; "" for none.
  std::string watch;
  std::string rebuild;
};

// Makes a ServeOptions in *options and adds its options, arguments and help
// to the subcommand.
void SetUpServeCommand(CLI::App* subcommand, CommandOptions* options);

#endif  // NETWORK_TOOL_PAGEIMG_SERVE_SERVE_OPTIONS_H_
