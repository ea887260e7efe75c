#include "pageimg/serve/serve_options.h"

void SetUpServeCommand(CLI::App* subcommand, CommandOptions* given) {
  ServeOptions& options = given->emplace<ServeOptions>();
  AddImageArguments(subcommand, &options.arguments);
  subcommand->add_option("--port", options.port, "The port; 0 picks a free one")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  subcommand->add_option("--bind", options.bind, "The address to listen on")->capture_default_str();
  subcommand->add_option(
      "--index", options.index,
      "The page a path ending in \"/\" serves (default: index.html, then index.htm)");
  subcommand->add_option("--prefix", options.prefix,
                         "What the entry names begin with before the path (\"web/\": /index.html "
                         "serves web/index.html)");
  subcommand->add_flag("--quiet", options.quiet, "Log no requests");
  subcommand->footer(
      "The first line on standard output is the URL to open; every request is one line\n"
      "on standard error: method, target, status, bytes.  GET and HEAD /NAME serve the\n"
      "first entry named NAME; POST, PUT, DELETE, OPTIONS, PATCH, CONNECT, TRACE and\n"
      "PRI get 405 and the connection closed, a method the HTTP library does not know\n"
      "400.  An entry with is_compressed and be_decompressed goes out with\n"
      "Content-Encoding: gzip to a client that takes gzip and decompressed to one that\n"
      "does not; other entries go out as stored.  The image is checked as verify checks\n"
      "it first, and again when its files are replaced; one that is not sound is not\n"
      "served, and the last sound one stays.  An image of up to 64 MiB is held in\n"
      "memory as checked, so that a rewrite in place (pagepak's) changes nothing\n"
      "served; a larger one is read for each request, and an entry whose bytes changed\n"
      "on the disk gets 503 until the image is sound.  64 worker threads serve 64\n"
      "connections at once.  A connection with no request for 5 seconds is closed; a\n"
      "request head must come whole within 10 seconds of its first byte, never pausing\n"
      "for 5, or gets 408, and one over 64 KiB gets 431, the connection closed after\n"
      "either.  Ctrl-C ends it.  Exit status: 0 ended by a signal, 1 the image is not\n"
      "sound or serving ended by a failure, 2 usage error, IMAGE/BODY cannot be opened,\n"
      "the port cannot be listened on or pageimg-serve cannot be started.");
}
