#include "pageimg/serve/serve_connection.h"

#include <stdio.h>

#include <algorithm>
#include <array>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "pageimg/command/printable_text.h"

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;
using tcp = asio::ip::tcp;
typedef std::chrono::steady_clock Clock;

// Bytes asked of the socket at a time.
const size_t kReadSize = 4096;

// How long a client is given to take the last reply before the socket is
// closed, its further bytes read and dropped meanwhile: a close with bytes
// unread would reset the connection, and the reply could be lost with it.
const std::chrono::seconds kClosingLinger(1);

enum Phase {
  kAwaitingRequest,  // no byte of the next request yet
  kReadingHead,      // some of its head
  kSendingReply,
  kLingering,  // the last reply sent, the connection about to close
};

struct Connection {
  Connection(tcp::socket connected, ServeWorker* its_worker)
      : socket(std::move(connected)), timer(socket.get_executor()), worker(its_worker) {}

  tcp::socket socket;
  asio::steady_timer timer;
  ServeWorker* worker;
  Phase phase = kAwaitingRequest;
  Clock::time_point deadline;  // of what the connection waits for
  bool timer_waiting = false;  // for timer_expiry
  Clock::time_point timer_expiry;
  bool timed_out = false;  // the wait was cut at the deadline
  bool closed = false;
  Clock::time_point head_began;  // with its first byte
  boost::beast::flat_buffer received;
  size_t parsed = 0;  // bytes of received the parser has taken
  std::optional<http::request_parser<http::empty_body>> parser;
  std::unique_ptr<ServeReply> reply;
  std::string reply_head;
  bool sends_body = false;
  bool close_after = false;  // once the reply is sent
};

typedef std::shared_ptr<Connection> ConnectionPtr;

const ServeOptions& OptionsOf(const ConnectionPtr& connection) {
  return *connection->worker->site->options;
}

void Close(const ConnectionPtr& connection) {
  if (connection->closed)
    return;
  connection->closed = true;
  error_code ignored;
  connection->timer.cancel();
  connection->socket.close(ignored);
  connection->reply.reset();
  if (connection->worker->connection_closed)
    connection->worker->connection_closed();
}

void OnDeadline(const ConnectionPtr& connection);

void WaitForDeadline(const ConnectionPtr& connection) {
  connection->timer_waiting = true;
  connection->timer_expiry = connection->deadline;
  connection->timer.expires_at(connection->deadline);
  connection->timer.async_wait([connection](const error_code& error) {
    // A wait cut short was cut for a new one, or for the close.
    if (error || connection->closed)
      return;
    connection->timer_waiting = false;
    OnDeadline(connection);
  });
}

// Sets the time by which what the connection waits for must come.
void SetDeadline(const ConnectionPtr& connection, Clock::time_point deadline) {
  connection->deadline = deadline;
  connection->timed_out = false;
  if (!connection->timer_waiting || deadline < connection->timer_expiry)
    WaitForDeadline(connection);
}

// Cuts the pending read or write short once the deadline passed: its handler
// finds timed_out set.
void OnDeadline(const ConnectionPtr& connection) {
  if (Clock::now() < connection->deadline) {
    WaitForDeadline(connection);
    return;
  }
  connection->timed_out = true;
  error_code ignored;
  connection->socket.cancel(ignored);
}

void ReadMore(const ConnectionPtr& connection);
void ReadHead(const ConnectionPtr& connection);

void DrainUntilClosed(const ConnectionPtr& connection) {
  connection->received.consume(connection->received.size());
  connection->socket.async_read_some(connection->received.prepare(kReadSize),
                                     [connection](const error_code& error, size_t) {
                                       if (error)
                                         Close(connection);
                                       else if (!connection->closed)
                                         DrainUntilClosed(connection);
                                     });
}

// Ends the connection after its last reply, giving the client time to take
// it.
void Linger(const ConnectionPtr& connection) {
  connection->phase = kLingering;
  error_code ignored;
  connection->socket.shutdown(tcp::socket::shutdown_send, ignored);
  SetDeadline(connection, Clock::now() + kClosingLinger);
  DrainUntilClosed(connection);
}

void BeginHead(const ConnectionPtr& connection) {
  connection->phase = kReadingHead;
  connection->head_began = Clock::now();
  connection->parsed = 0;
  connection->parser.emplace();
  connection->parser->header_limit(kLargestRequestHead);
}

void AwaitNextRequest(const ConnectionPtr& connection) {
  connection->phase = kAwaitingRequest;
  SetDeadline(connection, Clock::now() + std::chrono::seconds(OptionsOf(connection).idle_timeout));
  // A request sent behind the last one is read already.
  if (connection->received.size() > 0) {
    BeginHead(connection);
    ReadHead(connection);
  } else {
    ReadMore(connection);
  }
}

void SendNextBlock(const ConnectionPtr& connection);

void OnSent(const ConnectionPtr& connection, const error_code& error) {
  if (connection->closed)
    return;
  if (error) {
    Close(connection);
    return;
  }
  if (connection->sends_body) {
    ServeReply& reply = *connection->reply;
    if (!NextBodyBlock(&reply.body, &reply.block, &reply.block_size)) {
      // The reply is cut short, as the client sees by its length.
      Close(connection);
      return;
    }
    if (reply.block_size > 0) {
      SendNextBlock(connection);
      return;
    }
  }
  connection->reply.reset();
  if (connection->close_after)
    Linger(connection);
  else
    AwaitNextRequest(connection);
}

void SendNextBlock(const ConnectionPtr& connection) {
  const ServeReply& reply = *connection->reply;
  SetDeadline(connection, Clock::now() + std::chrono::seconds(OptionsOf(connection).send_timeout));
  asio::async_write(connection->socket, asio::buffer(reply.block, reply.block_size),
                    [connection](const error_code& error, size_t) { OnSent(connection, error); });
}

// The header line of name and value, with its line end.
std::string HeaderLine(const std::string& name, const std::string& value) {
  return name + ": " + value + "\r\n";
}

// Sends the connection's reply to a request of method and target ("" when
// its head was not read), logged first: its head, and its body unless
// head_only.
void SendReply(const ConnectionPtr& connection, const std::string& method,
               const std::string& target, bool head_only, bool http_1_0) {
  ServeReply& reply = *connection->reply;
  std::vector<std::pair<std::string, std::string>> headers = reply.headers;
  if (reply.has_length)
    headers.push_back({"Content-Length", std::to_string(reply.body.length)});
  if (connection->close_after)
    headers.push_back({"Connection", "close"});
  else if (http_1_0)
    headers.push_back({"Connection", "keep-alive"});
  std::sort(headers.begin(), headers.end());
  std::string& head = connection->reply_head;
  head = "HTTP/1.1 " + std::to_string(reply.status) + " " + StatusReason(reply.status) + "\r\n";
  for (const auto& header : headers)
    head += HeaderLine(header.first, header.second);
  head += "\r\n";
  connection->sends_body = !head_only && reply.has_length;
  if (!OptionsOf(connection).quiet) {
    fprintf(stderr, "%s %s %d %llu\n", method.empty() ? "-" : PrintableText(method).c_str(),
            target.empty() ? "-" : PrintableText(target).c_str(), reply.status,
            connection->sends_body ? static_cast<unsigned long long>(reply.body.length) : 0ull);
  }
  connection->phase = kSendingReply;
  SetDeadline(connection, Clock::now() + std::chrono::seconds(OptionsOf(connection).send_timeout));
  const std::array<asio::const_buffer, 2> buffers = {
      asio::buffer(head), asio::buffer(reply.block, connection->sends_body ? reply.block_size : 0)};
  asio::async_write(connection->socket, buffers,
                    [connection](const error_code& error, size_t) { OnSent(connection, error); });
}

// Answers status with text to a request whose head was not read whole, and
// closes the connection.
void Refuse(const ConnectionPtr& connection, int status, const std::string& text) {
  std::string method;
  std::string target;
  if (status == 400) {
    // The request line, when it was read before the head was found malformed.
    method = std::string(connection->parser->get().method_string());
    target = std::string(connection->parser->get().target());
  }
  connection->reply.reset(new ServeReply());
  ReplyWithText(status, text, connection->reply.get());
  connection->close_after = true;
  SendReply(connection, method, target, false, false);
}

void RefuseLateHead(const ConnectionPtr& connection) {
  const ServeOptions& options = OptionsOf(connection);
  Refuse(connection, 408,
         "408 Request Timeout: a request head must come whole within " +
             std::to_string(options.head_timeout) +
             " seconds of its first byte, and never pause for " +
             std::to_string(options.idle_timeout) + "\n");
}

void RefuseLargeHead(const ConnectionPtr& connection) {
  Refuse(connection, 431,
         "431 Request Header Fields Too Large: the request head is over " +
             std::to_string(kLargestRequestHead) + " bytes\n");
}

// Whether a line of the head (its first size bytes) after the request line
// begins with a blank: a line folded onto the one before (obs-fold), which
// the parser would take as part of it.
bool HasFoldedLine(const char* head, size_t size) {
  for (size_t i = 0; i + 2 < size; ++i) {
    if (head[i] == '\r' && head[i + 1] == '\n' && (head[i + 2] == ' ' || head[i + 2] == '\t'))
      return true;
  }
  return false;
}

// Every line of field in message, joined by ", " as HTTP joins a list.
bool JoinedField(const http::request<http::empty_body>& message, http::field field,
                 std::string* value) {
  value->clear();
  bool found = false;
  const auto lines = message.equal_range(field);
  for (auto line = lines.first; line != lines.second; ++line) {
    if (found)
      *value += ", ";
    value->append(line->value().data(), line->value().size());
    found = true;
  }
  return found;
}

// Answers the request whose head the parser read.
void AnswerRequest(const ConnectionPtr& connection) {
  const auto& parser = *connection->parser;
  const http::request<http::empty_body>& message = parser.get();
  ServeRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  request.has_accept_encoding =
      JoinedField(message, http::field::accept_encoding, &request.accept_encoding);
  request.has_if_none_match =
      JoinedField(message, http::field::if_none_match, &request.if_none_match);
  request.has_body = message.count(http::field::transfer_encoding) > 0 ||
                     (parser.content_length() && *parser.content_length() > 0);
  const bool head_only = request.method == "HEAD";
  // What follows a body left unread, or the body of a method refused, is no
  // request.
  connection->close_after =
      !message.keep_alive() || request.has_body || (request.method != "GET" && !head_only);
  connection->received.consume(connection->parsed);
  connection->reply.reset(new ServeReply());
  ReplyToRequest(connection->worker->site, request, &connection->worker->image,
                 connection->reply.get());
  SendReply(connection, request.method, request.target, head_only, message.version() == 10);
}

// Gives the parser what came of the head, and answers it once it is whole.
void ReadHead(const ConnectionPtr& connection) {
  const char* bytes = static_cast<const char*>(connection->received.data().data());
  const size_t size = connection->received.size();
  error_code error;
  connection->parsed += connection->parser->put(
      asio::buffer(bytes + connection->parsed, size - connection->parsed), error);
  if (error == http::error::need_more) {
    if (size > kLargestRequestHead) {
      RefuseLargeHead(connection);
      return;
    }
    const ServeOptions& options = OptionsOf(connection);
    SetDeadline(connection,
                std::min(connection->head_began + std::chrono::seconds(options.head_timeout),
                         Clock::now() + std::chrono::seconds(options.idle_timeout)));
    ReadMore(connection);
    return;
  }
  if (error == http::error::header_limit || (!error && connection->parsed > kLargestRequestHead)) {
    RefuseLargeHead(connection);
    return;
  }
  if (!error && HasFoldedLine(bytes, connection->parsed))
    error = http::error::bad_obs_fold;
  if (error) {
    Refuse(connection, 400,
           "400 Bad Request: the request head is malformed (" + error.message() + ")\n");
    return;
  }
  AnswerRequest(connection);
}

void OnReceived(const ConnectionPtr& connection, const error_code& error, size_t size) {
  if (connection->closed)
    return;
  if (error) {
    // A head cut short by the client is no request; one it is too slow to
    // send is told so.
    if (connection->timed_out && connection->phase == kReadingHead)
      RefuseLateHead(connection);
    else
      Close(connection);
    return;
  }
  connection->received.commit(size);
  if (connection->phase == kAwaitingRequest)
    BeginHead(connection);
  ReadHead(connection);
}

void ReadMore(const ConnectionPtr& connection) {
  connection->socket.async_read_some(
      connection->received.prepare(kReadSize),
      [connection](const error_code& error, size_t size) { OnReceived(connection, error, size); });
}

}  // namespace

void ServeConnection(tcp::socket socket, ServeWorker* worker) {
  error_code ignored;
  // The head and the blocks go out in writes of their own, which Nagle's
  // algorithm would hold back for the client's delayed acknowledgement.
  socket.set_option(tcp::no_delay(true), ignored);
  ConnectionPtr connection = std::make_shared<Connection>(std::move(socket), worker);
  AwaitNextRequest(connection);
}
