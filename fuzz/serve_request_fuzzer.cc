// Fuzzes serve's request path: the input is what a client sends on one
// connection, then the client's half-close, answered by the server's own
// connection code over a loopback socket.  The server must answer in whole
// replies: a head, and as many bytes as it says; every page it sends must
// be one of the image's entries as stored or inflated, and every other reply
// text of its own.
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "image_bytes.h"
#include "pageimg/page_bytes/gzip_copy.h"
#include "pageimg/serve/serve_connection.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The pages of the image, none of which begins as a reply head does.
const char kIndexPage[] = "<!DOCTYPE html>\n<title>index</title>\n";
const char kStylePage[] = "body { color: #123; }\n";
const char kPlainPage[] = "plain bytes\n";

struct Server {
  std::string dir;
  ServeOptions options;
  ServeSite site;
  ServeWorker worker;
  asio::io_context context{1};
  tcp::acceptor acceptor{context};
  bool closed = false;
  std::set<std::string> pages;  // every body a 200 may have
};

std::string GzipCopy(const std::string& page) {
  GzipCompressor compressor;
  FUZZ_CHECK(StartGzipCompressor(kGzipFastestLevel, &compressor));
  std::string copy(GzipCopyBound(compressor, page.size()), '\0');
  bool by_zopfli = false;
  copy.resize(MakeGzipCopy(compressor, page.data(), page.size(), &copy[0], &by_zopfli));
  EndGzipCompressor(&compressor);
  return copy;
}

Server* StartServer() {
  Server* server = new Server();
  server->dir = CreateScratchDir("serve_request", 0);
  const std::string index_copy = GzipCopy(kIndexPage);
  const std::vector<ImagePage> pages = {{"index.html", index_copy, 1, 1},
                                        {"css/site.css", kStylePage, 0, 0},
                                        {"plain.txt", kPlainPage, 1, 0},
                                        {"mislabel.html", kPlainPage, 1, 1},
                                        {"empty.txt", "", 0, 0}};
  const std::string image = Image(pages);
  const std::string path = server->dir + "/hp_merge";
  FILE* file = fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != NULL && fwrite(image.data(), 1, image.size(), file) == image.size());
  fclose(file);
  server->pages = {index_copy, kIndexPage, kStylePage, kPlainPage, ""};
  server->options.arguments.image = path;
  server->options.quiet = true;
  server->site.options = &server->options;
  ReadContentTypes(kSystemTypesPath, &server->site.types);
  std::string problems;
  uint32_t entries = 0;
  int unopened = 0;
  FUZZ_CHECK(LoadImageSource(server->options.arguments, &server->site.source, &problems, &entries,
                             &unopened) == kImageSound);
  server->worker.site = &server->site;
  server->worker.connection_closed = [server] { server->closed = true; };
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  server->acceptor.open(loopback.protocol());
  server->acceptor.bind(loopback);
  server->acceptor.listen();
  return server;
}

// Connects client to address.  libFuzzer's timer interrupts a connect now
// and then on a loaded machine, and the connection then goes on by itself.
bool Connect(int client, const struct sockaddr_in& address) {
  if (connect(client, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) == 0)
    return true;
  if (errno != EINTR)
    return false;
  struct pollfd ready = {client, POLLOUT, 0};
  while (poll(&ready, 1, -1) < 0)
    if (errno != EINTR)
      return false;
  int error = 0;
  socklen_t size = sizeof error;
  return getsockopt(client, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// What the server sends to a client that sends bytes and then no more.
std::string Exchange(Server* server, const uint8_t* bytes, size_t size) {
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  FUZZ_CHECK(client >= 0);
  // The client closes first, so each of its connections waits a minute in
  // TIME_WAIT: at ten thousand runs a second, one source address runs out of
  // ports.  Each connection comes from the next of 65,536 loopback addresses.
  static uint32_t next_source = 0;
  struct sockaddr_in source;
  memset(&source, 0, sizeof source);
  source.sin_family = AF_INET;
  source.sin_addr.s_addr = htonl(0x7f010000u | (next_source++ & 0xffffu));
  FUZZ_CHECK(bind(client, reinterpret_cast<struct sockaddr*>(&source), sizeof source) == 0);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(server->acceptor.local_endpoint().port());
  FUZZ_CHECK(Connect(client, address));
  tcp::socket accepted = server->acceptor.accept();
  server->closed = false;
  ServeConnection(std::move(accepted), &server->worker);
  std::string received;
  size_t sent = 0;
  bool ended = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!ended) {
    FUZZ_CHECK(std::chrono::steady_clock::now() < until);
    if (sent < size) {
      const ssize_t n = send(client, bytes + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0)
        sent += static_cast<size_t>(n);
      if (sent == size)
        shutdown(client, SHUT_WR);
    } else if (size == 0 && sent == 0) {
      shutdown(client, SHUT_WR);
      sent = 1;
    }
    server->context.poll();
    server->context.restart();
    char block[65536];
    struct pollfd ready = {client, POLLIN, 0};
    while (poll(&ready, 1, server->closed ? 10 : 0) > 0) {
      const ssize_t got = recv(client, block, sizeof block, 0);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0) {
        ended = true;
        break;
      }
      received.append(block, static_cast<size_t>(got));
    }
  }
  close(client);
  return received;
}

// The value of header name in head, or NULL.
bool HeaderValue(const std::string& head, const std::string& name, std::string* value) {
  const size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos)
    return false;
  const size_t start = at + name.size() + 4;
  *value = head.substr(start, head.find("\r\n", start) - start);
  return true;
}

void CheckReplies(const Server& server, const std::string& received) {
  size_t at = 0;
  while (at < received.size()) {
    FUZZ_CHECK(received.compare(at, 9, "HTTP/1.1 ") == 0);
    const size_t head_end = received.find("\r\n\r\n", at);
    FUZZ_CHECK(head_end != std::string::npos);
    const std::string head = received.substr(at, head_end + 2 - at);
    const int status = atoi(head.c_str() + 9);
    at = head_end + 4;
    std::string length;
    if (!HeaderValue(head, "Content-Length", &length)) {
      FUZZ_CHECK(status == 304);
      continue;
    }
    // A reply to HEAD has no body: the next reply or the end follows.
    if (at == received.size() || received.compare(at, 9, "HTTP/1.1 ") == 0)
      continue;
    const size_t body_size = strtoul(length.c_str(), NULL, 10);
    FUZZ_CHECK(received.size() - at >= body_size);
    const std::string body = received.substr(at, body_size);
    at += body_size;
    if (status == 200) {
      FUZZ_CHECK(server.pages.count(body) == 1);
    } else {
      std::string type;
      FUZZ_CHECK(HeaderValue(head, "Content-Type", &type) && type == "text/plain");
      FUZZ_CHECK(body.compare(0, 3, std::to_string(status)) == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Server* server = StartServer();
  CheckReplies(*server, Exchange(server, data, size));
  return 0;
}
