#include "pageimg/serve/serve_server.h"

#include <errno.h>
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pageimg/command/command.h"
#include "pageimg/command/image_arguments.h"
#include "pageimg/command/printable_text.h"
#include "pageimg/command/problems.h"
#include "pageimg/page_bytes/gzip_copy.h"
#include "pageimg/serve/serve_connection.h"
#include "pageimg/serve/serve_http.h"
#include "pageimg/serve/serve_options.h"
#include "pageimg/serve/served_image.h"

namespace {

// Connections served at once; a further one waits for a worker.  A worker
// stays with its connection while it is kept alive, so there are more of them
// than a browser opens to one server (6) and than the soak in bench/serve
// opens at once (50).
const size_t kWorkerCount = 64;
// Seconds a worker waits for the next bytes of a request, or for the client
// to take the reply, before it drops the connection; how long a request's
// head may take from its first byte, and how large it may be; and how long an
// idle connection is kept for its next request, and how many it may make.
const time_t kReadTimeoutSeconds = 5;
const time_t kHeadDeadlineSeconds = 10;
const size_t kLargestRequestHead = 64 * 1024;
const time_t kWriteTimeoutSeconds = 5;
const time_t kIdleTimeoutSeconds = 5;
const size_t kRequestsPerConnection = 100;
// The most bytes a page is decompressed to for a client that takes no gzip.
const size_t kLargestDecompressedPage = 64 * 1024 * 1024;
// A request body is read only to be refused, and never more than this.
const size_t kLargestRequestBody = 64 * 1024;

// The image being served, and what became of the last change of its files.
struct ImageSource {
  const ServeOptions* options;
  std::mutex mutex;  // guards all below
  std::shared_ptr<const ServedImage> current;
  // The stamp of files that were refused, checked again only once they change.
  bool refused = false;
  ImageStamp refused_stamp;
  std::string last_refusal;  // logged once, not on every request
};

// Collects the lines of an image's problems.
struct ProblemLines {
  std::string image;
  std::vector<std::string> lines;
};

void CollectProblemLine(void* context, const ImageProblem& problem) {
  ProblemLines* collected = static_cast<ProblemLines*>(context);
  collected->lines.push_back(ImageProblemLine(collected->image, problem));
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line;
  return text;
}

// Logs refusal once for as long as it stays the same.
void LogRefusal(ImageSource* source, const std::string& refusal) {
  if (refusal == source->last_refusal)
    return;
  source->last_refusal = refusal;
  fprintf(stderr, "%s%s: still serving the last sound image\n", refusal.c_str(),
          PrintableText(source->options->arguments.image).c_str());
}

// The image a request is served from: the one loaded last, or, when the
// files were replaced since, the new one once it is found sound.
std::shared_ptr<const ServedImage> CurrentImage(ImageSource* source) {
  const ImageArguments& arguments = source->options->arguments;
  std::lock_guard<std::mutex> lock(source->mutex);
  ImageStamp now;
  int unopened_part = 0;
  if (!StampImagePaths(arguments.image.c_str(), BodyPath(arguments), &now, &unopened_part)) {
    LogRefusal(source, UnopenedImageLine(arguments, unopened_part));
    return source->current;
  }
  if (SameStamp(now, source->current->stamp) ||
      (source->refused && SameStamp(now, source->refused_stamp))) {
    return source->current;
  }
  ProblemLines problems = {arguments.image, {}};
  ProblemReporter reporter = {CollectProblemLine, &problems, 0, 0, kErrorsBeforeStop, false};
  std::shared_ptr<const ServedImage> loaded;
  uint32_t entries = 0;
  const ImageLoad load = LoadServedImage(arguments.image.c_str(), BodyPath(arguments), &reporter,
                                         &loaded, &entries, &unopened_part);
  if (load == kImageSound) {
    source->current = loaded;
    source->refused = false;
    source->last_refusal.clear();
    fprintf(stderr, "%s%s: replaced; serving the new image\n", Joined(problems.lines).c_str(),
            PrintableText(arguments.image).c_str());
  } else if (load == kImageNotSound) {
    source->refused = true;
    source->refused_stamp = now;
    LogRefusal(source, Joined(problems.lines));
  } else {
    LogRefusal(source, UnopenedImageLine(arguments, unopened_part));
  }
  return source->current;
}

// Sends the length bytes at data as the whole body, through a provider with
// their length: the library compresses only bodies it holds itself, and these
// must go out as they are.  The provider keeps data alive until it is done.
void SetBody(httplib::Response& response, const char* type, std::shared_ptr<const char> data,
             size_t length) {
  if (length == 0) {
    // A provider of no length would be taken for a chunked one.
    response.set_header("Content-Type", type);
    response.set_header("Content-Length", "0");
    return;
  }
  response.set_content_provider(
      length, type, [data, length](size_t offset, size_t size, httplib::DataSink& sink) {
        if (offset > length || size > length - offset)
          return false;
        return sink.write(data.get() + offset, size);
      });
}

// A reply of text, which no Range asks part of (the library would offer one
// to a HEAD).
void Reply(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_header("Accept-Ranges", "none");
  auto body = std::make_shared<std::string>(text);
  SetBody(response, "text/plain", std::shared_ptr<const char>(body, body->data()), body->size());
}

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

void ServePage(ImageSource* source, const httplib::Request& request, httplib::Response& response) {
  std::string path;
  if (!DecodeTargetPath(request.target, &path)) {
    Reply(response, 400,
          "400 Bad Request: " + PrintableText(request.target) +
              " is no path from \"/\", or holds a NUL, a \"..\" segment or a bad % escape\n");
    return;
  }
  const std::shared_ptr<const ServedImage> image = CurrentImage(source);
  const ServeOptions& options = *source->options;
  const ServedEntry* entry = FindPage(*image, options, path);
  if (entry == NULL) {
    Reply(response, 404,
          "404 Not Found: " + PrintableText(path) + " is not in " +
              PrintableText(options.arguments.image) + "\n");
    return;
  }
  // A copy the browser is to decompress is sent as stored to a client that
  // takes gzip, and decompressed here for one that does not.
  const bool has_variants = entry->is_compressed != 0 && entry->be_decompressed != 0;
  const bool send_gzip =
      has_variants && ClientTakesGzip(request.has_header("Accept-Encoding"),
                                      request.get_header_value("Accept-Encoding"));
  const std::string tag = EntityTag(entry->hash, !has_variants ? ""
                                                 : send_gzip   ? "gzip"
                                                               : "identity");
  response.set_header("ETag", tag);
  response.set_header("Cache-Control", "no-cache");
  response.set_header("Accept-Ranges", "none");
  if (has_variants)
    response.set_header("Vary", "Accept-Encoding");
  if (request.has_header("If-None-Match") &&
      NoneMatchLists(request.get_header_value("If-None-Match"), tag)) {
    response.status = 304;
    return;
  }
  std::shared_ptr<const char> bytes;
  size_t length = entry->size;
  if (!ServedEntryBytes(image, *entry, &bytes)) {
    response.headers.clear();
    Reply(response, 503,
          "503 Service Unavailable: " + PrintableText(entry->name) + " in " +
              PrintableText(options.arguments.image) +
              " changed on the disk since the image was checked\n");
    return;
  }
  if (has_variants && !send_gzip) {
    auto page = std::make_shared<std::string>();
    const GzipExpansion expansion =
        ExpandGzipCopy(bytes.get(), length, kLargestDecompressedPage, page.get());
    if (expansion != kGzipExpanded) {
      response.headers.clear();
      Reply(response, 500,
            "500 Internal Server Error: " + PrintableText(entry->name) +
                " is flagged to be decompressed by the browser, but " +
                (expansion == kGzipTooLarge      ? "decompresses to more than 64 MiB\n"
                 : expansion == kGzipOutOfMemory ? "cannot be decompressed here: out of memory\n"
                                                 : "is no gzip stream\n"));
      return;
    }
    bytes = std::shared_ptr<const char>(page, page->data());
    length = page->size();
  }
  if (send_gzip)
    response.set_header("Content-Encoding", "gzip");
  SetBody(response, ContentTypeOfName(entry->name), bytes, length);
}

// Answers every method but GET and HEAD before its body is read; the
// connection closes behind the reply, and the body is never taken for a
// request.
httplib::Server::HandlerResponse RefuseOtherMethods(const httplib::Request& request,
                                                    httplib::Response& response) {
  if (request.method == "GET" || request.method == "HEAD")
    return httplib::Server::HandlerResponse::Unhandled;
  response.set_header("Allow", "GET, HEAD");
  Reply(response, 405,
        "405 Method Not Allowed: " + PrintableText(request.method) +
            "; this server only reads pages (GET, HEAD)\n");
  return httplib::Server::HandlerResponse::Handled;
}

// A 304 has no body, and the library's "Content-Length: 0" would say the
// page has none: it goes without one.
void LeaveLengthOutOf304(const httplib::Request&, httplib::Response& response) {
  if (response.status == 304)
    response.headers.erase("Content-Length");
}

// One line a request on standard error: method, target, status, body bytes.
void LogRequest(const httplib::Request& request, const httplib::Response& response) {
  unsigned long long bytes = 0;
  if (request.method != "HEAD" && response.has_header("Content-Length"))
    bytes = strtoull(response.get_header_value("Content-Length").c_str(), NULL, 10);
  fprintf(stderr, "%s %s %d %llu\n",
          request.method.empty() ? "-" : PrintableText(request.method).c_str(),
          request.target.empty() ? "-" : PrintableText(request.target).c_str(), response.status,
          bytes);
}

// The URL of the server's root, an IPv6 address in brackets.
std::string RootUrl(const std::string& address, int port) {
  const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
  return "http://" + host + ":" + std::to_string(port) + "/";
}

// Waits for SIGINT or SIGTERM, blocked in every thread, and stops the server.
void StopOnSignal(httplib::Server* server, const sigset_t* signals,
                  const std::atomic<bool>* listening_ended) {
  int signal_number = 0;
  sigwait(signals, &signal_number);
  // stop() does nothing before the server runs; a signal that comes while it
  // starts waits for it.
  while (!server->is_running() && !listening_ended->load()) {
    const struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
  server->stop();
}

}  // namespace

int RunServe(const ServeOptions& options) {
  ImageSource source;
  source.options = &options;
  const ImageArguments& arguments = options.arguments;
  ProblemLines problems = {arguments.image, {}};
  ProblemReporter reporter = {CollectProblemLine, &problems, 0, 0, kErrorsBeforeStop, false};
  uint32_t entries = 0;
  int unopened_part = 0;
  const ImageLoad load = LoadServedImage(arguments.image.c_str(), BodyPath(arguments), &reporter,
                                         &source.current, &entries, &unopened_part);
  if (load == kImageUnopened)
    return ReportUnopenedImage(arguments, unopened_part);
  if (load == kImageNotSound) {
    // verify's report, word for word.
    fputs((Joined(problems.lines) +
           ImageSummaryLine(arguments.image, entries, reporter.errors, reporter.warnings))
              .c_str(),
          stdout);
    return kExitProblems;
  }
  fputs(Joined(problems.lines).c_str(), stderr);

  // The signals are taken by one thread of their own, and blocked before the
  // server starts its workers, which inherit the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, NULL);
  signal(SIGPIPE, SIG_IGN);

  BoundedServer server;
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerCount); };
  server.set_read_timeout(kReadTimeoutSeconds);
  server.set_write_timeout(kWriteTimeoutSeconds);
  server.set_keep_alive_timeout(kIdleTimeoutSeconds);
  server.set_keep_alive_max_count(kRequestsPerConnection);
  server.set_payload_max_length(kLargestRequestBody);
  server.set_head_limits(kHeadDeadlineSeconds, kLargestRequestHead);
  // The head and the body go out in writes of their own: Nagle's algorithm
  // would hold the body back for the client's delayed acknowledgement, some
  // 40 ms a request on a connection kept alive.
  server.set_tcp_nodelay(true);
  // Only SO_REUSEADDR, which lets a server start again at once: the library's
  // own choice adds SO_REUSEPORT, with which a port that another server holds
  // would be shared instead of refused.
  server.set_socket_options([](int socket) {
    const int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  });
  if (!options.quiet) {
    server.set_logger(LogRequest);
    server.set_refusal_logger(LogRequest);
  }
  server.Get(".*", [&source](const httplib::Request& request, httplib::Response& response) {
    ServePage(&source, request, response);
  });
  server.set_pre_routing_handler(RefuseOtherMethods);
  server.set_post_routing_handler(LeaveLengthOutOf304);

  errno = 0;
  int port = options.port;
  const bool bound = port == 0 ? (port = server.bind_to_any_port(options.bind)) > 0
                               : server.bind_to_port(options.bind, port);
  if (!bound) {
    fprintf(stderr, "pageimg: cannot listen on %s port %d: %s\n",
            PrintableText(options.bind).c_str(), options.port,
            errno != 0 ? strerror(errno) : "the address cannot be used");
    return kExitUsage;
  }
  server.widen_listen_backlog();
  printf("%s\n", RootUrl(options.bind, port).c_str());
  fflush(stdout);

  std::atomic<bool> listening_ended(false);
  std::thread(StopOnSignal, &server, &stop_signals, &listening_ended).detach();
  const bool listened = server.listen_after_bind();
  listening_ended = true;
  if (!listened) {
    fprintf(stderr, "pageimg: serving %s ended: %s\n", PrintableText(options.bind).c_str(),
            strerror(errno));
    return kExitProblems;
  }
  return kExitClean;
}
