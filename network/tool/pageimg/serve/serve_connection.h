// How pageimg serve keeps a connection: the library's server with a loop of
// its own over each connection's requests, so that no client holds a worker
// for longer than a request takes.  A request head must come whole, within a
// number of bytes, a time from its first byte, and no pause longer than the
// read timeout; a connection that has no request pending is kept for the
// idle (keep-alive) timeout.  Only a GET or HEAD request without a body
// keeps the connection, once the library read its head whole and routed it:
// any other reply closes it, since a body the server did not read, or the
// rest of a head the library gave up on, is no request.  A Range is ignored:
// every reply is whole.  All else, the parsing of a request, its handling and its
// reply, is the library's.  POSIX only.
#ifndef NETWORK_TOOL_PAGEIMG_SERVE_SERVE_CONNECTION_H_
#define NETWORK_TOOL_PAGEIMG_SERVE_SERVE_CONNECTION_H_

#include <httplib.h>
#include <stddef.h>
#include <time.h>

class BoundedServer : public httplib::Server {
 public:
  // A request head that has not come whole within deadline_seconds of its
  // first byte, or that pauses for the read timeout, is answered 408; one of
  // more than largest_head bytes (its request line, header lines and the
  // blank line) is answered 431.  Either way the connection is closed.
  BoundedServer& set_head_limits(time_t deadline_seconds, size_t largest_head);

  // Lets as many connections wait to be accepted as the system allows, where
  // the library's 5 would drop those of a burst (a browser opens 6 at once),
  // to be tried again only a second later.  Call it once bound; should it
  // fail, the library's backlog stays.
  void widen_listen_backlog();

  // Logs each 408 and 431 as the server's logger logs a reply: the request
  // of the logger's call is empty, since no head of it was read whole.
  BoundedServer& set_refusal_logger(httplib::Logger logger);

 private:
  // Serves the connection's requests in turn, then closes it.  Called by
  // the library in a worker for each connection it accepts.
  bool process_and_close_socket(socket_t sock) override;

  time_t head_deadline_seconds_ = 10;
  size_t largest_head_ = 64 * 1024;
  httplib::Logger refusal_logger_;
};

#endif  // NETWORK_TOOL_PAGEIMG_SERVE_SERVE_CONNECTION_H_
