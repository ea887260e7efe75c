#include "pageimg/serve/serve_reply.h"

#include "pageimg/command/printable_text.h"
#include "pageimg/serve/serve_http.h"

namespace {

// The first entry of the name the path asks for: the name after the prefix,
// or for a directory its index page.
const ServedEntry* FindPage(const ServedImage& image, const ServeOptions& options,
                            const std::string& path) {
  const std::string name = options.prefix + path.substr(1);
  std::vector<std::string> names;
  if (name.empty() || name.back() == '/') {
    if (!options.index.empty()) {
      names.push_back(name + options.index);
    } else {
      names.push_back(name + "index.html");
      names.push_back(name + "index.htm");
    }
  } else {
    names.push_back(name);
  }
  for (const std::string& candidate : names) {
    auto found = image.first_of_name.find(candidate);
    if (found != image.first_of_name.end())
      return &image.entries[found->second];
  }
  return NULL;
}

// Makes the body's first block.  Returns false when it cannot be made.
bool TakeFirstBlock(ServeReply* reply) {
  return NextBodyBlock(&reply->body, &reply->block, &reply->block_size);
}

void ReplyUnavailable(const ServeOptions& options, const ServedEntry& entry, ServeReply* reply) {
  ReplyWithText(503,
                "503 Service Unavailable: " + PrintableText(entry.name) + " in " +
                    PrintableText(options.arguments.image) +
                    " changed on the disk since the image was checked\n",
                reply);
}

// Sets the body of reply to the page a gzip entry holds, for a client that
// takes no gzip: kept inflated, or inflated as it is sent.  Returns false,
// the reply another, when it cannot be.
bool SetInflatedPage(ServeSite* site, const std::shared_ptr<const ServedImage>& image,
                     const ServedEntry& entry, ServeReply* reply) {
  InflatedPage page;
  if (!FindInflatedPage(&site->source.inflated, image, entry, &page)) {
    ReplyUnavailable(*site->options, entry, reply);
    return false;
  }
  if (page.verdict != kGzipExpanded) {
    ReplyWithText(
        500,
        "500 Internal Server Error: " + PrintableText(entry.name) +
            " is flagged to be decompressed by the browser, but " +
            (page.verdict == kGzipOutOfMemory ? "cannot be decompressed here: out of memory\n"
                                              : "is no gzip stream\n"),
        reply);
    return false;
  }
  if (page.bytes != NULL) {
    SetMemoryBody(reinterpret_cast<const unsigned char*>(page.bytes->data()), page.length,
                  page.bytes, &reply->body);
  } else {
    SetInflatingBody(image, entry, page.length, &reply->body);
  }
  return true;
}

}  // namespace

const char* StatusReason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
  }
  return "Unknown";
}

void ReplyWithText(int status, const std::string& text, ServeReply* reply) {
  EndReplyBody(&reply->body);
  reply->status = status;
  reply->headers = {{"Accept-Ranges", "none"}, {"Content-Type", "text/plain"}};
  reply->has_length = true;
  SetTextBody(text, &reply->body);
  TakeFirstBlock(reply);
}

void ReplyToRequest(ServeSite* site, const ServeRequest& request,
                    std::shared_ptr<const ServedImage>* seen, ServeReply* reply) {
  const ServeOptions& options = *site->options;
  if (request.method != "GET" && request.method != "HEAD") {
    ReplyWithText(405,
                  "405 Method Not Allowed: " + PrintableText(request.method) +
                      "; this server only reads pages (GET, HEAD)\n",
                  reply);
    reply->headers.push_back({"Allow", "GET, HEAD"});
    return;
  }
  std::string path;
  if (!DecodeTargetPath(request.target, &path)) {
    ReplyWithText(
        400,
        "400 Bad Request: " + PrintableText(request.target) +
            " is no path from \"/\", or holds a NUL, a \"..\" segment or a bad % escape\n",
        reply);
    return;
  }
  const std::shared_ptr<const ServedImage> image = CurrentImage(&site->source, seen);
  const ServedEntry* entry = FindPage(*image, options, path);
  if (entry == NULL) {
    ReplyWithText(404,
                  "404 Not Found: " + PrintableText(path) + " is not in " +
                      PrintableText(options.arguments.image) + "\n",
                  reply);
    return;
  }
  // A copy the browser is to decompress is sent as stored to a client that
  // takes gzip, and decompressed here for one that does not.
  const bool has_variants = entry->is_compressed != 0 && entry->be_decompressed != 0;
  const bool send_gzip =
      has_variants && ClientTakesGzip(request.has_accept_encoding, request.accept_encoding);
  const std::string tag = EntityTag(entry->hash, !has_variants ? ""
                                                 : send_gzip   ? "gzip"
                                                               : "identity");
  reply->status = 200;
  reply->has_length = true;
  reply->headers = {{"Accept-Ranges", "none"}, {"Cache-Control", "no-cache"}, {"ETag", tag}};
  if (has_variants)
    reply->headers.push_back({"Vary", "Accept-Encoding"});
  if (request.has_if_none_match && NoneMatchLists(request.if_none_match, tag)) {
    reply->status = 304;
    reply->has_length = false;
    return;
  }
  if (has_variants && !send_gzip) {
    if (!SetInflatedPage(site, image, *entry, reply))
      return;
  } else {
    // A larger entry read from the files is read through first, so that one
    // whose bytes changed is refused before any of it is sent.
    if (image->held.empty() && entry->size > kImageBlockSize &&
        !EntryStillAsChecked(image, *entry)) {
      ReplyUnavailable(options, *entry, reply);
      return;
    }
    SetEntryBody(image, *entry, &reply->body);
  }
  if (send_gzip)
    reply->headers.push_back({"Content-Encoding", "gzip"});
  reply->headers.push_back({"Content-Type", ContentTypeOfName(site->types, entry->name)});
  if (!TakeFirstBlock(reply))
    ReplyUnavailable(options, *entry, reply);
}
