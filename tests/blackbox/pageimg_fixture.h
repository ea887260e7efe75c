// What the pageimg suites share: running pageimg, tool and pagepak in the
// scratch directory, and the example site's images from both writers.
#ifndef TESTS_BLACKBOX_PAGEIMG_FIXTURE_H_
#define TESTS_BLACKBOX_PAGEIMG_FIXTURE_H_

#include <signal.h>

#include <map>
#include <string>
#include <vector>

#include "image_bytes.h"
#include "test.h"
#include "tool_command.h"

// What the entry at path is, to tell that a run left it as it was: its kind,
// mode and bytes.
std::string EntryState(const std::string& path);

// The words that start pageimg under test.
std::vector<std::string> PageimgCommand();

// One record of a list, as ref and stage write it.
struct ListedRecord {
  std::string page;
  std::string source;
  int flag;  // both flags
  std::string c_file;
  std::string array;
};

// The records of a list written one a line, its words apart by one blank.
std::vector<ListedRecord> Records(const std::string& list);

class PageimgTest : public ScratchDirTest {
 protected:
  // Runs pageimg in dir, below the scratch directory ("" for itself).
  RunResult Pageimg(const std::vector<std::string>& args, const std::string& dir = "",
                    const RunOptions& options = RunOptions());
  // The same, with only what pageimg writes to standard output.
  RunResult PageimgStdout(const std::vector<std::string>& args, const std::string& dir = "");
  RunResult Tool(const std::vector<std::string>& args, const std::string& dir = "");
  RunResult Pagepak(const std::string& dir = "");

  // Copies the example site into the directory dir and returns its path.
  std::string CopySite(const std::string& dir);
  // Makes dir (below the scratch directory) and writes name there.
  void WriteIn(const std::string& dir, const std::string& name, const std::string& content);

  // Moves the file's modification time a minute ahead, past any output's.
  void TouchLater(const std::string& name);

  // Runs a build tool (make or ninja) in the scratch directory.
  RunResult Build(const std::vector<std::string>& command);

  // Lays entries out in the scratch directory.
  void LayOut(const std::vector<DirEntry>& entries) {
    for (const DirEntry& entry : entries)
      ASSERT_TRUE(MakeEntry(dir_, entry));
  }

  // Runs lint and tool on the list at list (below the scratch directory) in
  // its directory, as a build would, and checks that both pass and that the
  // image holds every record's source under its page name, in list order.
  void ExpectToolTakes(const std::string& list);

  // A copy of the example site in dir, run through tool (hp_merge) and pagepak
  // (pagepak_head.tmp, pagepak_body.tmp).
  void MakeSiteImages(const std::string& dir);

  // Starts `pageimg serve --port 0 ARGS` in dir (below the scratch directory),
  // its log in serve.log there.  Returns the URL it printed, or "" after a
  // test failure saying how it ended.
  std::string StartServe(const std::vector<std::string>& args, const std::string& dir = "");
  // Stops the server started last with signal_number; returns its end.
  RunResult StopServe(int signal_number = SIGTERM);
  // What the server has logged so far.
  std::string ServeLog();

  void TearDown() override;

  ServerProcess server_;
  std::string server_dir_;
};

// One exchange of curl: the status, the headers of the last reply (names in
// lower case), and the body as it came over the wire.
struct CurlReply {
  int status = 0;
  std::multimap<std::string, std::string> headers;
  std::string body;
  std::string output;  // curl's own messages
};

// Runs curl with args (the URL among them) in dir, with no decoding of the
// body.
CurlReply Curl(const std::vector<std::string>& args, const std::string& dir);

// The value of the header name in reply, "" when it is absent.
std::string HeaderOf(const CurlReply& reply, const std::string& name);

// The example site's compressed copies, by name, in the order both writers
// add them: what the images of the example must hold.
std::vector<ImagePage> ExampleSitePages();

#endif  // TESTS_BLACKBOX_PAGEIMG_FIXTURE_H_
