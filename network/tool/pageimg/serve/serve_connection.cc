#include "pageimg/serve/serve_connection.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

typedef std::chrono::steady_clock Clock;

// Bytes received from the socket at a time, as the library's own stream does.
const size_t kReceiveBlock = 4096;

// How often a connection with nothing pending looks whether the server is
// stopping, so that a stop does not wait for every idle connection to time out.
const std::chrono::milliseconds kStopCheckInterval(100);

// Waits until sock is ready for events or until is reached.  Returns above 0
// when it is ready (or in error, which the next read or write tells), 0 when
// the time has passed, below 0 when it cannot be waited for.
int WaitForSocket(socket_t sock, short events, Clock::time_point until) {
  for (;;) {
    const long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    struct pollfd ready = {sock, events, 0};
    const int got = poll(&ready, 1, left > 0 ? static_cast<int>(left) : 0);
    if (got < 0 && errno == EINTR)
      continue;
    return got;
  }
}

// The numeric address and port of a socket address, as the library gives them.
void AddressAndPort(const struct sockaddr_storage& address, socklen_t length, std::string& ip,
                    int& port) {
  if (address.ss_family == AF_INET)
    port = ntohs(reinterpret_cast<const struct sockaddr_in*>(&address)->sin_port);
  else if (address.ss_family == AF_INET6)
    port = ntohs(reinterpret_cast<const struct sockaddr_in6*>(&address)->sin6_port);
  char host[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<const struct sockaddr*>(&address), length, host, sizeof host,
                  NULL, 0, NI_NUMERICHOST) == 0) {
    ip = host;
  }
}

enum HeadRead {
  kHeadWhole,     // the head is pending whole
  kHeadLate,      // it did not come whole in time
  kHeadTooLarge,  // it is over the largest head
  kHeadCutShort,  // the client closed the connection part way through it
};

// A connection's socket as the library reads and writes it, with the bytes
// received and not yet read kept from one request to the next, so that a
// request sent behind another (pipelined) is not lost.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(socket_t sock, time_t read_timeout_seconds, time_t write_timeout_seconds)
      : sock_(sock),
        read_timeout_(read_timeout_seconds),
        write_timeout_(write_timeout_seconds),
        read_start_(0) {}

  bool is_readable() const override {
    return Pending() > 0 || WaitForSocket(sock_, POLLIN, Clock::now() + read_timeout_) > 0;
  }

  bool is_writable() const override {
    return WaitForSocket(sock_, POLLOUT, Clock::now() + write_timeout_) > 0 && IsAlive();
  }

  ssize_t read(char* ptr, size_t size) override {
    if (Pending() == 0) {
      const ssize_t got = Receive(Clock::now() + read_timeout_);
      if (got <= 0)
        return got;
    }
    const size_t taken = size < Pending() ? size : Pending();
    memcpy(ptr, received_.data() + read_start_, taken);
    read_start_ += taken;
    return static_cast<ssize_t>(taken);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable())
      return -1;
    for (;;) {
      const ssize_t sent = send(sock_, ptr, size, MSG_NOSIGNAL);
      if (sent >= 0 || errno != EINTR)
        return sent;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    struct sockaddr_storage address;
    socklen_t length = sizeof address;
    if (getpeername(sock_, reinterpret_cast<struct sockaddr*>(&address), &length) == 0)
      AddressAndPort(address, length, ip, port);
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    struct sockaddr_storage address;
    socklen_t length = sizeof address;
    if (getsockname(sock_, reinterpret_cast<struct sockaddr*>(&address), &length) == 0)
      AddressAndPort(address, length, ip, port);
  }

  socket_t socket() const override {
    return sock_;
  }

  // Waits until idle_until for the first byte of a request, giving up early
  // when server_socket is closed (the server stops).  Returns whether one
  // came.
  bool AwaitRequest(Clock::time_point idle_until, const std::atomic<socket_t>& server_socket) {
    while (Pending() == 0) {
      if (server_socket == INVALID_SOCKET)
        return false;
      const Clock::time_point now = Clock::now();
      if (now >= idle_until)
        return false;
      const Clock::time_point until =
          now + kStopCheckInterval < idle_until ? now + kStopCheckInterval : idle_until;
      const int ready = WaitForSocket(sock_, POLLIN, until);
      if (ready < 0 || (ready > 0 && Receive(until) <= 0))
        return false;
    }
    return true;
  }

  // Receives until the request head that begins with the first pending byte
  // is pending whole, within largest bytes and by deadline, each pause
  // shorter than the read timeout.
  HeadRead ReadHead(Clock::time_point deadline, size_t largest) {
    size_t scanned = read_start_;
    for (;;) {
      // The library ends a head at the first line that is "\r\n" alone, the
      // line before it ended by its "\n".
      const size_t end = received_.find("\n\r\n", scanned);
      if (end != std::string::npos)
        return end + 3 - read_start_ <= largest ? kHeadWhole : kHeadTooLarge;
      if (Pending() > largest)
        return kHeadTooLarge;
      scanned = received_.size() < read_start_ + 2 ? read_start_ : received_.size() - 2;
      const Clock::time_point pause_end = Clock::now() + read_timeout_;
      const ssize_t got = Receive(pause_end < deadline ? pause_end : deadline);
      if (got == 0)
        return kHeadCutShort;
      if (got < 0)
        return kHeadLate;
    }
  }

 private:
  size_t Pending() const {
    return received_.size() - read_start_;
  }

  // Appends what the socket has to the bytes received, waiting until it has
  // some or until is reached.  Returns how many came, 0 when the client
  // closed the connection, -1 when none came in time or the socket failed.
  ssize_t Receive(Clock::time_point until) {
    if (WaitForSocket(sock_, POLLIN, until) <= 0)
      return -1;
    if (read_start_ == received_.size()) {
      received_.clear();
      read_start_ = 0;
    }
    const size_t old_size = received_.size();
    received_.resize(old_size + kReceiveBlock);
    ssize_t got;
    do {
      got = recv(sock_, &received_[old_size], kReceiveBlock, 0);
    } while (got < 0 && errno == EINTR);
    received_.resize(old_size + (got > 0 ? static_cast<size_t>(got) : 0));
    return got;
  }

  // Whether the client has not closed the connection, as the library asks
  // before it writes.
  bool IsAlive() const {
    if (WaitForSocket(sock_, POLLIN, Clock::now()) == 0)
      return true;
    char byte;
    return recv(sock_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }

  const socket_t sock_;
  const std::chrono::seconds read_timeout_;
  const std::chrono::seconds write_timeout_;
  std::string received_;  // from read_start_ on, not yet read
  size_t read_start_;
};

// How long a client is given to take the last reply before the socket is
// closed, its further bytes read and dropped meanwhile: a close with bytes
// unread would reset the connection, and the reply could be lost with it.
const std::chrono::seconds kClosingLinger(1);

// Ends the connection after a reply that may have left bytes of the client's
// unread, giving the client time to take the reply.
void LingerForReply(ConnectionStream* stream) {
  shutdown(stream->socket(), SHUT_WR);
  const Clock::time_point until = Clock::now() + kClosingLinger;
  char dropped[kReceiveBlock];
  while (WaitForSocket(stream->socket(), POLLIN, until) > 0 &&
         recv(stream->socket(), dropped, sizeof dropped, 0) > 0) {
  }
}

// Sends the reply of status and text and ends the connection: no more is
// read from it as a request.
void RefuseRequest(ConnectionStream* stream, int status, const char* reason,
                   const std::string& text, const httplib::Logger& logger) {
  const std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                            "\r\nConnection: close\r\nContent-Type: text/plain\r\n"
                            "Content-Length: " +
                            std::to_string(text.size()) + "\r\n\r\n" + text;
  for (size_t sent = 0; sent < reply.size();) {
    const ssize_t n = stream->write(reply.data() + sent, reply.size() - sent);
    if (n <= 0)
      break;
    sent += static_cast<size_t>(n);
  }
  if (logger) {
    httplib::Response response;
    response.status = status;
    response.set_header("Content-Length", std::to_string(text.size()));
    logger(httplib::Request(), response);
  }
  LingerForReply(stream);
}

// Whether the request is one whose body the server does not read: one of a
// method other than GET and HEAD, which is refused before its body, or a GET
// or HEAD with a body, which the library never reads.
bool MayLeaveBodyUnread(const httplib::Request& request) {
  if (request.method != "GET" && request.method != "HEAD")
    return true;
  return request.has_header("Transfer-Encoding") ||
         (request.has_header("Content-Length") &&
          request.get_header_value("Content-Length") != "0");
}

// Readies a request the library is about to route.  Returns whether it
// MayLeaveBodyUnread, its reply then marked "Connection: close", as the
// library marks it for a client that asks for that.
bool SetUpRoutedRequest(httplib::Request& request) {
  // Every reply is whole, as the firmware's server sends it: the library
  // would answer a range past the end with a length beyond the body.
  request.ranges.clear();
  if (!MayLeaveBodyUnread(request))
    return false;
  request.headers.erase("Connection");
  request.set_header("Connection", "close");
  return true;
}

}  // namespace

BoundedServer& BoundedServer::set_head_limits(time_t deadline_seconds, size_t largest_head) {
  head_deadline_seconds_ = deadline_seconds;
  largest_head_ = largest_head;
  return *this;
}

void BoundedServer::widen_listen_backlog() {
  ::listen(svr_sock_, SOMAXCONN);
}

BoundedServer& BoundedServer::set_refusal_logger(httplib::Logger logger) {
  refusal_logger_ = std::move(logger);
  return *this;
}

// The library's own loop, but for the head: up to keep_alive_max_count_
// requests, the last answered with "Connection: close", each awaited for
// keep_alive_timeout_sec_ while the server runs, until one fails or asks to
// close; then the socket is shut down and closed.  Returns whether the last
// request was served.
bool BoundedServer::process_and_close_socket(socket_t sock) {
  ConnectionStream stream(sock, read_timeout_sec_, write_timeout_sec_);
  bool served = false;
  bool connection_closed = false;
  for (size_t left = keep_alive_max_count_; left > 0 && !connection_closed; --left) {
    served = false;
    if (!stream.AwaitRequest(Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_),
                             svr_sock_)) {
      break;
    }
    const HeadRead head =
        stream.ReadHead(Clock::now() + std::chrono::seconds(head_deadline_seconds_), largest_head_);
    if (head == kHeadLate) {
      RefuseRequest(&stream, 408, "Request Timeout",
                    "408 Request Timeout: a request head must come whole within " +
                        std::to_string(head_deadline_seconds_) +
                        " seconds of its first byte, and never pause for " +
                        std::to_string(read_timeout_sec_) + "\n",
                    refusal_logger_);
    } else if (head == kHeadTooLarge) {
      RefuseRequest(&stream, 431, "Request Header Fields Too Large",
                    "431 Request Header Fields Too Large: the request head is over " +
                        std::to_string(largest_head_) + " bytes\n",
                    refusal_logger_);
    } else if (head == kHeadWhole) {
      // The library calls the set-up of a request only once it has read the
      // head to its end and is about to route it.  One it answers before (a
      // head it gave up on part way through: an unknown method, a line over
      // 8 KiB; a bad Range) may have the rest of its head or a body unread,
      // and so may one that MayLeaveBodyUnread: what is left is no request.
      bool routed = false;
      bool body_unread = false;
      served = process_request(stream, left == 1, connection_closed,
                               [&routed, &body_unread](httplib::Request& request) {
                                 routed = true;
                                 body_unread = SetUpRoutedRequest(request);
                               });
      if (served && (!routed || body_unread)) {
        LingerForReply(&stream);
        break;
      }
    }
    if (!served)
      break;
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return served;
}
