/*
 * Starts pageimg, tool, pagepak, build tools and curl as separate processes and turns what they
 * print and leave on disk into values a test can compare. The fixture's runs work in one scratch
 * directory: an empty dir argument stands for that directory itself, another is taken below it. A
 * served run is kept in server_, which StartServe fills, StopServe and ServeLog use, and TearDown
 * ends if it is still there. Curl passes headers and body through two files of fixed names, so
 * exchanges that overlap in time need directories of their own.
 */
#include "pageimg_fixture.h"

#include <ctype.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <map>
#include <sstream>

// Words are read across line ends, and reading stops at the first record that is short or whose
// flag is no number, so a malformed list yields fewer records and no test failure.
std::vector<ListedRecord> Records(const std::string& list) {
  std::vector<ListedRecord> records;
  std::istringstream words(list);
  ListedRecord record;
  int second_flag = 0;
  while (words >> record.page >> record.source >> record.flag >> second_flag >> record.c_file >>
         record.array)
    records.push_back(record);
  return records;
}

std::string EntryState(const std::string& path) {
  struct stat info;
  // lstat describes a symbolic link itself, so a file replaced by a link to the same bytes changes
  // state, and a dangling link is not "missing".
  if (lstat(path.c_str(), &info) != 0)
    return "missing";
  std::string state = std::to_string(info.st_mode);
  if (S_ISREG(info.st_mode))
    state += " " + ReadFileOrAddFailure(path);
  return state;
}

std::vector<std::string> PageimgCommand() {
  return ProgramCommand("pageimg", PAGEIMG_PATH);
}

RunResult PageimgTest::Pageimg(const std::vector<std::string>& args, const std::string& dir,
                               const RunOptions& options) {
  return RunProgram(PageimgCommand(), args, dir.empty() ? dir_ : Path(dir), options);
}

RunResult PageimgTest::PageimgStdout(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> command = PageimgCommand();
  command.insert(command.end(), args.begin(), args.end());
  // exec puts the program in the shell's place, so the exit status is the program's own.
  return RunProgram("/bin/sh", ShellScriptOver("exec \"$@\" 2>/dev/null", command),
                    dir.empty() ? dir_ : Path(dir));
}

RunResult PageimgTest::Tool(const std::vector<std::string>& args, const std::string& dir) {
  return RunProgram(ToolCommand(), args, dir.empty() ? dir_ : Path(dir));
}

RunResult PageimgTest::Pagepak(const std::string& dir) {
  return RunProgram(ProgramCommand("pagepak", PAGEPAK_PATH), {}, dir.empty() ? dir_ : Path(dir));
}

void PageimgTest::TouchLater(const std::string& name) {
  struct timeval now;
  gettimeofday(&now, NULL);
  // utimes takes the access time first and the modification time second. Both come from the clock,
  // whatever times the file had before.
  struct timeval times[2] = {now, now};
  times[0].tv_sec += 60;
  times[1].tv_sec += 60;
  ASSERT_EQ(utimes(Path(name).c_str(), times), 0);
}

RunResult PageimgTest::Build(const std::vector<std::string>& command) {
  // The word after the script becomes $0, so "$@" holds the command alone: {"make", "all"} runs
  // make all. Input from /dev/null gives the tool end of file at once instead of a wait.
  std::vector<std::string> args = {"-c", "exec \"$@\" </dev/null", "build"};
  args.insert(args.end(), command.begin(), command.end());
  return RunProgram("/bin/sh", args, dir_);
}

void PageimgTest::WriteIn(const std::string& dir, const std::string& name,
                          const std::string& content) {
  // The result is not looked at, as the directory may exist from an earlier call. One level is
  // made per call: for "a/b", "a" must be there already.
  mkdir(Path(dir).c_str(), 0777);
  Write(dir + "/" + name, content);
}

std::string PageimgTest::CopySite(const std::string& dir) {
  for (const auto& file : ReadTree(EXAMPLE_SITE_DIR))
    WriteIn(dir, file.first, file.second);
  return Path(dir);
}

void PageimgTest::ExpectToolTakes(const std::string& list) {
  // "web/site.ref" splits into dir "web", name "site.ref" and prefix "web/"; a bare "site.ref"
  // leaves dir and prefix empty.
  const size_t slash = list.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : list.substr(0, slash);
  const std::string name = list.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::string prefix = dir.empty() ? "" : dir + "/";
  RunResult lint = Pageimg({"lint", name}, dir);
  EXPECT_EQ(lint.exit_status, 0) << lint.output;
  EXPECT_EQ(lint.output.find(": warning: "), std::string::npos) << lint.output;
  RunResult tool = Tool({name}, dir);
  EXPECT_EQ(tool.exit_status, 0) << tool.output;
  std::vector<ImagePage> pages;
  for (const ListedRecord& record : Records(Read(list))) {
    // A list names its sources from its own directory, while Read starts at the scratch directory,
    // hence the prefix.
    const std::string source = prefix + NameOnDisk(record.source);
    pages.push_back({record.page, Read(source), static_cast<int16_t>(record.flag),
                     static_cast<int16_t>(record.flag)});
  }
  // Compared inside EXPECT_TRUE, so that a mismatch prints the list's name and not the bytes of
  // two images.
  EXPECT_TRUE(Read(prefix + "hp_merge") == Image(pages)) << list;
  RunResult verify = Pageimg({"verify", "hp_merge", "--list", name}, dir);
  EXPECT_EQ(verify.exit_status, 0) << verify.output;
}

void PageimgTest::MakeSiteImages(const std::string& dir) {
  CopySite(dir);
  ASSERT_EQ(Tool({"site.ref"}, dir).exit_status, 0);
  ASSERT_EQ(Pagepak(dir).exit_status, 0);
}

std::vector<ImagePage> ExampleSitePages() {
  std::vector<ImagePage> pages;
  for (const auto& file : ReadTree(EXAMPLE_SITE_DIR)) {
    const std::string& name = file.first;
    // index.html.gz (13 characters) becomes the page index.html (10). A file named just .gz is
    // passed over, as its page name would be empty.
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0)
      pages.push_back({name.substr(0, name.size() - 3), file.second, 1, 1});
  }
  return pages;
}

std::string PageimgTest::StartServe(const std::vector<std::string>& args, const std::string& dir) {
  // Port 0 lets the system pick a free port, so servers of tests that run at once do not clash.
  std::vector<std::string> words = {"serve", "--port", "0"};
  words.insert(words.end(), args.begin(), args.end());
  server_dir_ = dir.empty() ? dir_ : Path(dir);
  RunResult ended;
  if (!StartServer(PageimgCommand(), words, server_dir_, server_dir_ + "/serve.log", 20, &server_,
                   &ended)) {
    ADD_FAILURE() << "pageimg serve ended with " << ended.exit_status << ": " << ended.output
                  << ReadFileOrAddFailure(server_dir_ + "/serve.log");
    return "";
  }
  return server_.first_line;
}

RunResult PageimgTest::StopServe(int signal_number) {
  return StopServer(&server_, signal_number, 20);
}

std::string PageimgTest::ServeLog() {
  return ReadFileOrAddFailure(server_.log_path);
}

void PageimgTest::TearDown() {
  // SIGKILL cannot be caught, so a server that no longer answers ends too.
  if (server_.pid >= 0)
    StopServer(&server_, SIGKILL, 20);
  ScratchDirTest::TearDown();
}

CurlReply Curl(const std::vector<std::string>& args, const std::string& dir) {
  // Headers and body go to files, which leaves the run's output to curl's own messages; -s with -S
  // limits those to errors.
  std::vector<std::string> words = {
      "-s", "-S", "--max-time", "30", "-D", "curl_headers.txt", "-o", "curl_body.bin"};
  words.insert(words.end(), args.begin(), args.end());
  CurlReply reply;
  const std::string curl = FindOnPath("curl");
  if (curl.empty()) {
    ADD_FAILURE() << "curl is not on PATH: scripts/deps test installs it";
    return reply;
  }
  const RunResult run = RunProgram(curl, words, dir);
  reply.output = run.output;
  std::string headers = ReadFileOrAddFailure(dir + "/curl_headers.txt");
  // Of replies one after another (a 100 Continue) the last counts.
  const size_t last = headers.rfind("HTTP/", headers.size() > 5 ? headers.size() - 5 : 0);
  if (last != std::string::npos)
    headers.erase(0, last);
  size_t start = 0;
  for (size_t end; (end = headers.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = headers.substr(start, end - start);
    const size_t colon = line.find(':');
    if (start == 0) {
      // "HTTP/1.1 200 OK" is cut to "200 OK", and atoi stops at the blank.
      reply.status = atoi(line.substr(line.find(' ') + 1).c_str());
    } else if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      for (char& c : name)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      reply.headers.emplace(name, line.substr(line.find_first_not_of(' ', colon + 1)));
    }
  }
  // Without a body file the body stays empty, with no test failure.
  struct stat body;
  if (stat((dir + "/curl_body.bin").c_str(), &body) == 0)
    reply.body = ReadFileOrAddFailure(dir + "/curl_body.bin");
  // Removed so that the next exchange in this directory cannot take these files for its own.
  unlink((dir + "/curl_body.bin").c_str());
  unlink((dir + "/curl_headers.txt").c_str());
  return reply;
}

std::string HeaderOf(const CurlReply& reply, const std::string& name) {
  // The keys are in lower case, so name must be too. Where a header repeats, one of its values is
  // returned.
  auto found = reply.headers.find(name);
  return found == reply.headers.end() ? "" : found->second;
}
