/*
 * Runs a server as a child process and talks to it over loopback sockets, with deadlines on the
 * waiting for its output and replies. StartServer forks the child, with its standard output on a
 * pipe, and fills a ServerProcess; StopServer ends the child, drains and closes the pipe and
 * resets the handles to -1. ReadFor is the reading loop shared by the pipe and the single-socket
 * functions, while HoldUntilClosed polls many sockets at once. Callers own the sockets that
 * ConnectAndSend and OpenConnections return, until HoldUntilClosed closes those it is given.
 */
#include "server_process.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Monotonic, so a change of the wall clock neither stretches nor cuts a deadline.
double Now() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Whether text holds a whole HTTP reply: its head, and behind it the body its
// Content-Length gives (none when body_follows is false).
bool WholeReply(const std::string& text, bool body_follows) {
  const size_t head_end = text.find("\r\n\r\n");
  if (head_end == std::string::npos)
    return false;
  if (!body_follows)
    return true;
  std::string head = text.substr(0, head_end);
  for (char& c : head)
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // Searched in the lowercased head, as header names ignore case. The 17 below is the length of
  // the searched text, and strtoul skips the blanks after it. Without the header the body counts
  // as 0 bytes. With head_end 40 and a length of 5, the reply is whole at 49 bytes.
  const size_t length = head.find("\r\ncontent-length:");
  const size_t body =
      length == std::string::npos ? 0 : strtoul(head.c_str() + length + 17, NULL, 10);
  return text.size() >= head_end + 4 + body;
}

// ReadFor has no test for kUntilClosed, so that value reads on until the end or the deadline.
enum ReadUntil { kUntilClosed, kUntilLineEnd, kUntilReply, kUntilReplyHead };

// Reads what fd has within seconds, until it closes or until what until asks
// has come.  Returns whether it is still open.
bool ReadFor(int fd, double seconds, ReadUntil until_what, std::string* out) {
  const double until = Now() + seconds;
  for (;;) {
    // Tested before each poll, so text already in *out can satisfy the request without waiting.
    // True is also returned when time runs out; callers look into *out to tell the two apart.
    if ((until_what == kUntilLineEnd && out->find('\n') != std::string::npos) ||
        (until_what == kUntilReply && WholeReply(*out, true)) ||
        (until_what == kUntilReplyHead && WholeReply(*out, false)))
      return true;
    const double left = until - Now();
    if (left <= 0)
      return true;
    struct pollfd ready = {fd, POLLIN, 0};
    // The added millisecond rounds up: with 0.0004 s left, a timeout of 0 would make the loop
    // spin.
    const int got = poll(&ready, 1, static_cast<int>(left * 1000) + 1);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return true;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    // A read error, such as a reset connection, counts as closed too.
    if (n <= 0)
      return false;
    out->append(buffer, static_cast<size_t>(n));
  }
}

// Fills in either the exit status or the signal; the other field keeps its initial value.
void EndOf(int status, RunResult* result) {
  if (WIFEXITED(status))
    result->exit_status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result->signal = WTERMSIG(status);
}

// Waits up to seconds for pid to end.  Returns whether it did.
bool WaitFor(pid_t pid, double seconds, int* status) {
  const double until = Now() + seconds;
  // WNOHANG makes waitpid return 0 while the child runs. Once it returns pid the child is reaped,
  // and its pid must not be waited for again.
  while (waitpid(pid, status, WNOHANG) != pid) {
    if (Now() > until)
      return false;
    const struct timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
  return true;
}

}  // namespace

bool StartServer(const std::vector<std::string>& command, const std::vector<std::string>& args,
                 const std::string& dir, const std::string& log_path, double seconds,
                 ServerProcess* server, RunResult* ended) {
  int output[2];
  if (pipe(output) != 0) {
    perror("pipe");
    abort();
  }
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    abort();
  }
  if (pid == 0) {
    // A process group of its own lets StopServer kill the server's descendants along with it.
    setpgid(0, 0);
    // Opened before the chdir, so a relative log_path is taken from the caller's directory, not
    // from dir.
    const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int input = open("/dev/null", O_RDONLY);
    // Exit status 126 means the setup failed and 127, below, that the program could not be run.
    // The caller sees them in *ended.
    if (log < 0 || input < 0 || chdir(dir.c_str()) != 0)
      _exit(126);
    dup2(input, 0);
    dup2(output[1], 1);
    dup2(log, 2);
    close(output[0]);
    close(output[1]);
    // argv points into these strings, so words must be complete before the pointers are taken: a
    // later insertion could move them.
    std::vector<std::string> words = command;
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
      argv.push_back(&word[0]);
    argv.push_back(NULL);
    // An ignored signal stays ignored across exec, so the default is restored for the server.
    signal(SIGPIPE, SIG_DFL);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held this write end, the pipe would never report its end, and a server that
  // died early would look merely slow.
  close(output[1]);
  server->pid = pid;
  server->log_path = log_path;
  server->output_fd = output[0];
  std::string text;
  ReadFor(output[0], seconds, kUntilLineEnd, &text);
  // The text decides, not ReadFor's result, which is true after a timeout as well. If the child
  // has already ended, the SIGKILL below changes nothing and its own status is reported.
  const size_t line_end = text.find('\n');
  if (line_end != std::string::npos) {
    server->first_line = text.substr(0, line_end);
    return true;
  }
  *ended = StopServer(server, SIGKILL, seconds);
  // The bytes in text have already left the pipe, so they go before what StopServer read.
  ended->output = text + ended->output;
  return false;
}

RunResult StopServer(ServerProcess* server, int signal_number, double seconds) {
  RunResult result;
  // StopServer sets pid to -1, so a second call returns an empty result and signals nobody.
  if (server->pid < 0)
    return result;
  kill(server->pid, signal_number);
  int status = 0;
  if (!WaitFor(server->pid, seconds, &status)) {
    result.timed_out = true;
    // The negative pid addresses the whole group. The second kill reaches the child even if it has
    // not made its group yet.
    kill(-server->pid, SIGKILL);
    kill(server->pid, SIGKILL);
    waitpid(server->pid, &status, 0);
  }
  EndOf(status, &result);
  // Bounded, because a surviving descendant may still hold the write end open and the pipe would
  // then not end.
  ReadFor(server->output_fd, 0.5, kUntilClosed, &result.output);
  close(server->output_fd);
  server->output_fd = -1;
  server->pid = -1;
  return result;
}

std::string FindOnPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string dirs = path != NULL ? path : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
    // An empty element of PATH means the current directory: "/a::/b" tries /a, then ".", then /b.
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos)
      return "";
    start = end + 1;
  }
}

int UrlPort(const std::string& url) {
  const size_t colon = url.rfind(':');
  return colon == std::string::npos ? 0 : atoi(url.c_str() + colon + 1);
}

bool ClosedWithin(int sock, double seconds) {
  std::string dropped;
  return !ReadFor(sock, seconds, kUntilClosed, &dropped);
}

int ConnectAndSend(int port, const std::string& bytes) {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (sock < 0 || connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (sock >= 0)
      close(sock);
    return -1;
  }
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE would by
    // default end the test process. The socket is still returned after such an error, so that a
    // caller can read what the server answered.
    const ssize_t n = send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      break;
    sent += static_cast<size_t>(n);
  }
  return sock;
}

std::vector<HeldConnection> OpenConnections(int port, size_t count, const std::string& start) {
  std::vector<HeldConnection> connections(count);
  for (HeldConnection& connection : connections)
    connection.sock = ConnectAndSend(port, start);
  return connections;
}

bool HoldUntilClosed(std::vector<HeldConnection>* connections, const std::string& line,
                     double interval, double seconds) {
  const double until = Now() + seconds;
  double next_line = Now();
  for (;;) {
    // Rebuilt each round without the connections that have closed; open[i] and of_open[i] describe
    // the same one.
    std::vector<struct pollfd> open;
    std::vector<HeldConnection*> of_open;
    for (HeldConnection& connection : *connections) {
      if (connection.sock >= 0 && !connection.closed) {
        open.push_back({connection.sock, POLLIN, 0});
        of_open.push_back(&connection);
      }
    }
    const double now = Now();
    if (open.empty() || now >= until)
      break;
    if (!line.empty() && now >= next_line) {
      for (HeldConnection* connection : of_open) {
        if (connection->received.empty())
          send(connection->sock, line.data(), line.size(), MSG_NOSIGNAL);
      }
      next_line = now + interval;
    }
    // Sleeps until the next line is due or the time is up, whichever is sooner: with an interval
    // of 1 and 10 seconds left, about 1 second.
    const double wait = std::min(until, line.empty() ? until : next_line) - now;
    const int ready = poll(open.data(), open.size(), static_cast<int>(wait * 1000) + 1);
    if (ready < 0 && errno != EINTR)
      break;
    for (size_t i = 0; ready > 0 && i < open.size(); ++i) {
      // poll also reports hang-ups and errors unasked; the read below then returns 0 or fails,
      // which marks the connection closed.
      if (open[i].revents == 0)
        continue;
      char buffer[4096];
      const ssize_t n = read(open[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        of_open[i]->received.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        of_open[i]->closed = true;
      }
    }
  }
  // A connection that was never made has closed false, so it makes the result false.
  bool all_closed = true;
  for (HeldConnection& connection : *connections) {
    all_closed = all_closed && connection.closed;
    if (connection.sock >= 0)
      close(connection.sock);
    connection.sock = -1;
  }
  return all_closed;
}

std::string ExchangeRaw(int port, const std::string& request, double seconds) {
  std::string reply;
  const int sock = ConnectAndSend(port, request);
  if (sock < 0)
    return reply;
  // A reply to HEAD may state a Content-Length with no body behind it; waiting for that body would
  // use up the whole time.
  const bool head_only = request.compare(0, 5, "HEAD ") == 0;
  ReadFor(sock, seconds, head_only ? kUntilReplyHead : kUntilReply, &reply);
  close(sock);
  return reply;
}
