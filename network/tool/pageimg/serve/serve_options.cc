/*
 * Describes serve's command line to CLI11 by tying each option to a field of one ServeOptions.
 * Nothing is read here: the fields hold their defaults until the subcommand is parsed, when CLI11
 * checks the values and writes them through the references it was given. The limits set here are
 * what the server's code builds on.
 */
#include "pageimg/serve/serve_options.h"

void SetUpServeCommand(CLI::App* subcommand, CommandOptions* given) {
  // Made before any option is added, because CLI11 keeps references to its fields; *given must go
  // on holding this same object until parsing is over.
  ServeOptions& options = given->emplace<ServeOptions>();
  AddImageArguments(subcommand, &options.arguments);
  // Both ends of a CLI::Range are allowed, and a value outside it is a usage error. The default
  // shown in the help is read from the field at this moment, so the field must have it already.
  subcommand->add_option("--port", options.port, "The port; 0 picks a free one")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  subcommand->add_option("--bind", options.bind, "The address to listen on")->capture_default_str();
  // Shows no captured default, since the empty string stands for two names tried in turn; a name
  // given here is the only one tried.
  subcommand->add_option(
      "--index", options.index,
      "The page a path ending in \"/\" serves (default: index.html, then index.htm)");
  // Joined to the path as it stands, with no slash added: "web/" turns /index.html into
  // web/index.html, but "web" turns it into webindex.html.
  subcommand->add_option("--prefix", options.prefix,
                         "What the entry names begin with before the path (\"web/\": /index.html "
                         "serves web/index.html)");
  subcommand->add_flag("--quiet", options.quiet, "Log no requests");
  // At least 1, as with 0 Accept would find the limit reached at once and take no connection.
  subcommand
      ->add_option("--max-connections", options.max_connections,
                   "The connections served at once; a further one waits to be accepted")
      ->check(CLI::Range(1, 1000000))
      ->capture_default_str();
  subcommand
      ->add_option("--idle-timeout", options.idle_timeout,
                   "Seconds a connection is kept without a request, from its accept or its last "
                   "reply, and the longest pause within a request head")
      ->check(CLI::Range(1, 86400))
      ->capture_default_str();
  // Bounds a head that keeps trickling in: at the defaults, a byte every 4 seconds never pauses
  // for the 5 of the idle timeout, yet the head is cut off after 10.
  subcommand
      ->add_option("--head-timeout", options.head_timeout,
                   "Seconds a request head may take from its first byte")
      ->check(CLI::Range(1, 86400))
      ->capture_default_str();
  // Counted anew for each block, so it does not bound a whole reply: 1 MiB is at least four
  // blocks, which may take 40 seconds at the default.
  subcommand
      ->add_option("--send-timeout", options.send_timeout,
                   "Seconds a client may take to receive each block (up to 256 KiB) of a reply")
      ->check(CLI::Range(1, 86400))
      ->capture_default_str();
  CLI::Option* watch = subcommand->add_option(
      "--watch", options.watch,
      "A directory whose changes (of any file below it) run the --rebuild command, after 200 ms "
      "without another change; the image it makes is then served");
  CLI::Option* rebuild = subcommand->add_option(
      "--rebuild", options.rebuild,
      "The shell command that rebuilds the image, run in the working directory, its output in "
      "the log after \"rebuild: \"; one that fails leaves the last sound image served");
  // A need holds in one direction only, so both calls are wanted to make either option without the
  // other a usage error.
  watch->needs(rebuild);
  rebuild->needs(watch);
  // The limits are written out as text here: 64 KiB repeats kLargestRequestHead and has to change
  // with it.
  subcommand->footer(
      "The first line on standard output is the URL to open; every request is one line\n"
      "on standard error: method, target, status, bytes.  GET and HEAD /NAME serve the\n"
      "first entry named NAME; every other method gets 405 and the connection closed.\n"
      "An entry with is_compressed and be_decompressed goes out with Content-Encoding:\n"
      "gzip to a client that takes gzip and decompressed to one that does not; other\n"
      "entries go out as stored.  The image is checked as verify checks it first, and\n"
      "again when its files are replaced; one that is not sound is not served, and the\n"
      "last sound one stays.  An image of up to 64 MiB is held in memory as checked,\n"
      "so that a rewrite in place (pagepak's) changes nothing served; a larger one is\n"
      "read from its files, and an entry whose bytes changed on the disk gets 503\n"
      "until the image is sound.  A request head must come whole within the head\n"
      "timeout of its first byte, never pausing for the idle timeout, or gets 408; one\n"
      "over 64 KiB gets 431, and one that is malformed or ambiguous 400, the\n"
      "connection closed after each.  Ctrl-C ends it.  Exit status: 0 ended by a\n"
      "signal, 1 the image is not sound or serving ended by a failure, 2 usage error,\n"
      "IMAGE/BODY cannot be opened, the port cannot be listened on or pageimg-serve\n"
      "cannot be started.");
}
