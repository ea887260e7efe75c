// A program under test that serves until it is stopped: started in the
// background in a directory, the first line of its standard output read as
// the address it serves, its standard error kept in a file that can be read
// at any time; and the bytes of one HTTP exchange over a socket of our own,
// for requests a real client will not send.  POSIX only, free of GoogleTest.
#ifndef TESTS_SUPPORT_SERVER_PROCESS_H_
#define TESTS_SUPPORT_SERVER_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "child_process.h"

struct ServerProcess {
  pid_t pid = -1;
  std::string first_line;  // without its line end
  std::string log_path;    // its standard error
  int output_fd = -1;      // the rest of its standard output
};

// Starts command followed by args in dir, standard error into log_path, and
// waits up to seconds for the first line on standard output.  Returns true
// once it came; false when the program ended (or was killed for taking too
// long) before, its end and all it printed then in *ended.
bool StartServer(const std::vector<std::string>& command, const std::vector<std::string>& args,
                 const std::string& dir, const std::string& log_path, double seconds,
                 ServerProcess* server, RunResult* ended);

// Sends signal_number and waits up to seconds for the end, then kills the
// server.  Returns its end, with what it printed on standard output after
// its first line.
RunResult StopServer(ServerProcess* server, int signal_number, double seconds);

// The path of the program name as the shell finds it on PATH, or "".
std::string FindOnPath(const std::string& name);

// The port of a URL "http://HOST:PORT/...", or 0.
int UrlPort(const std::string& url);

// Connects to 127.0.0.1:port and sends bytes.  Returns the socket, or -1.
int ConnectAndSend(int port, const std::string& bytes);

// Whether the other end closes the connection sock within seconds; what it
// sends before is dropped.
bool ClosedWithin(int sock, double seconds);

// A connection of a client, and what came back on it.
struct HeldConnection {
  int sock = -1;
  std::string received;
  bool closed = false;  // by the other end
};

// Opens count connections to 127.0.0.1:port, each sending start.  Returns
// them, each with sock -1 when it could not be made.
std::vector<HeldConnection> OpenConnections(int port, size_t count, const std::string& start);

// Reads what comes on each connection until the other end closes them all or
// seconds pass; meanwhile sends line (unless it is empty) on each one that has
// received nothing yet, once every interval seconds, from the first moment
// on.  Then closes every socket.  Returns whether all were closed by the
// other end.
bool HoldUntilClosed(std::vector<HeldConnection>* connections, const std::string& line,
                     double interval, double seconds);

// Connects to 127.0.0.1:port, sends request, and returns the reply: its head
// and as many bytes as its Content-Length says (none to a HEAD), or what came
// until the server closed the connection or seconds passed.
std::string ExchangeRaw(int port, const std::string& request, double seconds);

#endif  // TESTS_SUPPORT_SERVER_PROCESS_H_
