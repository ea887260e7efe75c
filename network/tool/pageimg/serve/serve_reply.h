// What pageimg serve answers to a request whose head was read whole: the
// first entry of the name its path asks for, as stored or inflated for a
// client that takes no gzip, with the headers a page goes with, or a reply
// of text saying why not.  Every reply is whole (a Range is ignored), and
// every method but GET and HEAD is refused before its body.
#ifndef NETWORK_TOOL_PAGEIMG_SERVE_SERVE_REPLY_H_
#define NETWORK_TOOL_PAGEIMG_SERVE_SERVE_REPLY_H_

#include <stddef.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pageimg/serve/image_source.h"
#include "pageimg/serve/reply_body.h"
#include "pageimg/serve/serve_options.h"
#include "pageimg/serve/serve_types.h"

// What every request of a server is answered from.
struct ServeSite {
  const ServeOptions* options;
  ContentTypes types;
  ImageSource source;
};

// A request as its head gives it.
struct ServeRequest {
  std::string method;
  std::string target;
  bool has_accept_encoding = false;
  std::string accept_encoding;  // its lines joined by ", "
  bool has_if_none_match = false;
  std::string if_none_match;
  bool has_body = false;  // a Content-Length above 0, or a Transfer-Encoding
};

struct ServeReply {
  int status = 200;
  // Sent in the order of their names, before Content-Length.
  std::vector<std::pair<std::string, std::string>> headers;
  bool has_length = true;  // a 304 has no Content-Length
  ReplyBody body;
  // The body's first block, made before the head is sent so that an entry
  // that cannot be read as checked is answered 503.
  const unsigned char* block = NULL;
  size_t block_size = 0;
};

// The reason phrase of an HTTP status serve sends.
const char* StatusReason(int status);

// Sets *reply to status with text, a reply that no cache keeps.
void ReplyWithText(int status, const std::string& text, ServeReply* reply);

// Sets *reply to the answer to request, served from the image *seen names
// or the one that replaced it (CurrentImage).
void ReplyToRequest(ServeSite* site, const ServeRequest& request,
                    std::shared_ptr<const ServedImage>* seen, ServeReply* reply);

#endif  // NETWORK_TOOL_PAGEIMG_SERVE_SERVE_REPLY_H_
