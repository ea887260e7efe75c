#include "pageimg/serve/serve_server.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pageimg/command/command.h"
#include "pageimg/command/image_arguments.h"
#include "pageimg/command/printable_text.h"
#include "pageimg/serve/serve_connection.h"
#include "pageimg/serve/serve_watch.h"

namespace {

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

// Threads serving connections, each with an event loop of its own: one for
// each processor, up to a number that more than fills loopback.
const unsigned kMostThreads = 16;

// How long accepting waits when the process has no descriptor left.
const std::chrono::milliseconds kAcceptRetry(100);

// One thread's event loop and what its connections share.
struct Loop {
  asio::io_context context{1};
  ServeWorker worker;
};

// What accepts connections, in the first loop, and hands them round to the
// loops; it stops accepting while the most connections are open, so that a
// further one waits in the listen backlog.
struct Acceptor {
  tcp::acceptor* acceptor;
  std::vector<std::unique_ptr<Loop>>* loops;
  size_t next_loop = 0;
  std::atomic<int> open{0};
  int most_open = 0;
  bool accepting = false;  // an accept is pending
  asio::steady_timer* retry;
  bool told_of_failure = false;
};

void Accept(Acceptor* acceptor);

void OnAccepted(Acceptor* acceptor, const error_code& error, tcp::socket socket, Loop* loop) {
  acceptor->accepting = false;
  if (error == asio::error::operation_aborted)
    return;
  if (error) {
    // No descriptor or memory is left: accepting is tried again soon, once
    // a connection may have closed.
    if (!acceptor->told_of_failure) {
      fprintf(stderr, "pageimg: cannot accept a connection: %s\n", error.message().c_str());
      acceptor->told_of_failure = true;
    }
    acceptor->retry->expires_after(kAcceptRetry);
    acceptor->retry->async_wait([acceptor](const error_code& waited) {
      if (!waited)
        Accept(acceptor);
    });
    return;
  }
  acceptor->told_of_failure = false;
  ++acceptor->open;
  asio::post(loop->context, [loop, connected = std::move(socket)]() mutable {
    ServeConnection(std::move(connected), &loop->worker);
  });
  Accept(acceptor);
}

void Accept(Acceptor* acceptor) {
  if (acceptor->accepting || acceptor->open >= acceptor->most_open)
    return;
  acceptor->accepting = true;
  Loop* loop = (*acceptor->loops)[acceptor->next_loop++ % acceptor->loops->size()].get();
  acceptor->acceptor->async_accept(loop->context,
                                   [acceptor, loop](const error_code& error, tcp::socket socket) {
                                     OnAccepted(acceptor, error, std::move(socket), loop);
                                   });
}

// The URL of the server's root, an IPv6 address in brackets.
std::string RootUrl(const std::string& address, int port) {
  const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
  return "http://" + host + ":" + std::to_string(port) + "/";
}

// Opens *acceptor listening on options' address and port.  Returns false,
// after a message, when it cannot.
bool Listen(const ServeOptions& options, asio::io_context* context, tcp::acceptor* acceptor) {
  error_code error;
  tcp::resolver resolver(*context);
  const auto found =
      resolver.resolve(options.bind, std::to_string(options.port),
                       tcp::resolver::passive | tcp::resolver::numeric_service, error);
  const char* why = "the address cannot be used";
  std::string reason;
  if (!error && found.begin() != found.end()) {
    const tcp::endpoint endpoint = found.begin()->endpoint();
    // Only SO_REUSEADDR, which lets a server start again at once; not
    // SO_REUSEPORT, with which a port that another server holds would be
    // shared instead of refused.
    acceptor->open(endpoint.protocol(), error);
    if (!error)
      acceptor->set_option(tcp::acceptor::reuse_address(true), error);
    if (!error)
      acceptor->bind(endpoint, error);
    if (!error)
      acceptor->listen(asio::socket_base::max_listen_connections, error);
    if (!error)
      return true;
    reason = error.message();
    why = reason.c_str();
  }
  fprintf(stderr, "pageimg: cannot listen on %s port %d: %s\n", PrintableText(options.bind).c_str(),
          options.port, why);
  return false;
}

// Lets the process open as many descriptors as it may: each connection
// takes one.
void RaiseDescriptorLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int RunServe(const ServeOptions& options) {
  ServeSite site;
  site.options = &options;
  const ImageArguments& arguments = options.arguments;
  std::string problems;
  uint32_t entries = 0;
  int unopened_part = 0;
  const ImageLoad load =
      LoadImageSource(arguments, &site.source, &problems, &entries, &unopened_part);
  if (load == kImageUnopened)
    return ReportUnopenedImage(arguments, unopened_part);
  if (load == kImageNotSound) {
    // verify's report, word for word.
    fputs(problems.c_str(), stdout);
    return kExitProblems;
  }
  fputs(problems.c_str(), stderr);
  ReadContentTypes(kSystemTypesPath, &site.types);
  RaiseDescriptorLimit();
  signal(SIGPIPE, SIG_IGN);

  const unsigned processors = std::thread::hardware_concurrency();
  const unsigned thread_count = processors == 0             ? 1
                                : processors < kMostThreads ? processors
                                                            : kMostThreads;
  std::vector<std::unique_ptr<Loop>> loops;
  for (unsigned i = 0; i < thread_count; ++i) {
    loops.emplace_back(new Loop());
    loops.back()->worker.site = &site;
  }
  asio::io_context& first = loops[0]->context;
  tcp::acceptor listener(first);
  if (!Listen(options, &first, &listener))
    return kExitUsage;
  ServeWatch* watch = NULL;
  if (!options.watch.empty() && (watch = StartServeWatch(options, &site.source)) == NULL)
    return kExitUsage;

  // Taken from here on: a stop signal ends serving with success.
  bool stopped = false;
  asio::signal_set stop_signals(first, SIGINT, SIGTERM);
  stop_signals.async_wait([&loops, &stopped](const error_code& error, int) {
    if (error)
      return;
    stopped = true;
    for (const std::unique_ptr<Loop>& loop : loops)
      loop->context.stop();
  });
  printf("%s\n", RootUrl(options.bind, listener.local_endpoint().port()).c_str());
  fflush(stdout);

  asio::steady_timer retry(first);
  Acceptor acceptor;
  acceptor.acceptor = &listener;
  acceptor.loops = &loops;
  acceptor.most_open = options.max_connections;
  acceptor.retry = &retry;
  for (const std::unique_ptr<Loop>& loop : loops) {
    loop->worker.connection_closed = [&acceptor, &first] {
      // Accepting may go on once one is closed.
      if (acceptor.open-- == acceptor.most_open)
        asio::post(first, [&acceptor] { Accept(&acceptor); });
    };
  }
  Accept(&acceptor);

  std::mutex failure_mutex;
  std::string failure;  // what ended a loop, when one failed
  const auto run_loop = [&loops, &failure_mutex, &failure](size_t i) {
    auto busy = asio::make_work_guard(loops[i]->context);
    try {
      loops[i]->context.run();
    } catch (const std::exception& error) {
      std::lock_guard<std::mutex> lock(failure_mutex);
      failure = error.what();
      for (const std::unique_ptr<Loop>& loop : loops)
        loop->context.stop();
    }
  };
  std::vector<std::thread> threads;
  for (size_t i = 1; i < loops.size(); ++i)
    threads.emplace_back(run_loop, i);
  run_loop(0);
  for (std::thread& thread : threads)
    thread.join();
  if (watch != NULL)
    StopServeWatch(watch);
  if (!failure.empty() || !stopped) {
    fprintf(stderr, "pageimg: serving %s ended: %s\n", PrintableText(options.bind).c_str(),
            failure.empty() ? "the server stopped" : failure.c_str());
    return kExitProblems;
  }
  return kExitClean;
}
