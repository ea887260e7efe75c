/*
 * Declares the command line of serve: each option is bound to a field of one ServeOptions kept in
 * the caller's CommandOptions, and parsing fills those fields later. RunServeCommand ignores the
 * parsed values and passes the command's words on to pageimg-serve unparsed.
 */
#include "pageimg/serve_options.h"

void SetUpServeCommand(CLI::App* subcommand, CommandOptions* given) {
  // The options below keep references into this object, so given must outlive the parse and hold
  // nothing else until then; another emplace would leave them dangling.
  ServeOptions& options = given->emplace<ServeOptions>();
  AddImageArguments(subcommand, &options.arguments);
  // Both ends are allowed: 65535 passes, 65536 is a usage error. The default shown in the help is
  // read from options.port during this call, so it must be set before.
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
  // The figures are plain text: 64 MiB is kLargestHeldImage (64ull << 20, 67108864 bytes), and
  // changing that constant means changing this too.
  subcommand->footer(
      "The first line on standard output is the URL to open; every request is one line\n"
      "on standard error: method, target, status, bytes.  GET and HEAD /NAME serve the\n"
      "first entry named NAME; other methods get 405.  An entry with is_compressed and\n"
      "be_decompressed goes out with Content-Encoding: gzip to a client that takes gzip\n"
      "and decompressed to one that does not; other entries go out as stored.  The\n"
      "image is checked as verify checks it first, and again when its files are\n"
      "replaced; one that is not sound is not served, and the last sound one stays.\n"
      "An image of up to 64 MiB is held in memory as checked, so that a rewrite in\n"
      "place (pagepak's) changes nothing served; a larger one is read for each request,\n"
      "and an entry whose bytes changed on the disk gets 503 until the image is sound.\n"
      "64 worker threads serve 64 connections at once.  A connection with no request\n"
      "for 5 seconds is closed; a request head must come whole within 10 seconds of its\n"
      "first byte, never pausing for 5, or gets 408, and one over 64 KiB gets 431, the\n"
      "connection closed after either.  Ctrl-C ends it.  Exit status: 0 ended by a\n"
      "signal, 1 the image is not sound, 2 usage error, IMAGE/BODY cannot be opened or\n"
      "the port cannot be listened on.");
}
