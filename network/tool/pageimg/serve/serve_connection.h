// How pageimg serve keeps a connection, on one thread's event loop: requests
// read and answered in turn (pipelined ones too) while none holds a thread.
// A connection may go without a request for the idle timeout, from its accept
// or its last reply on; a request head must come whole within the head
// timeout of its first byte and never pause for the idle timeout, or gets
// 408, and be at most kLargestRequestHead bytes, or gets 431.  A head that
// RFC 9112 calls malformed or ambiguous (two Content-Lengths that differ, a
// blank before a colon, a folded line, a NUL, a Transfer-Encoding with a
// Content-Length among them) gets 400.  The client must take each block of a
// reply within the send timeout.  Only a GET or HEAD request without a body
// keeps the connection: after any other reply it is closed, since a body the
// server did not read is no request.  POSIX only.
#ifndef NETWORK_TOOL_PAGEIMG_SERVE_SERVE_CONNECTION_H_
#define NETWORK_TOOL_PAGEIMG_SERVE_SERVE_CONNECTION_H_

#include <stddef.h>

#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <memory>

#include "pageimg/serve/serve_reply.h"

// The most bytes of a request head: its request line, header lines and the
// blank line.
const size_t kLargestRequestHead = 64 * 1024;

// What the connections of one thread share.
struct ServeWorker {
  ServeSite* site;
  // The image this thread served from last.
  std::shared_ptr<const ServedImage> image;
  // Called on the thread when a connection of it is closed; may be empty.
  std::function<void()> connection_closed;
};

// Serves the requests of the connection socket, whose executor is the
// thread's event loop, until it is closed.
void ServeConnection(boost::asio::ip::tcp::socket socket, ServeWorker* worker);

#endif  // NETWORK_TOOL_PAGEIMG_SERVE_SERVE_CONNECTION_H_
