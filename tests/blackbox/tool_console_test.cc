// The tool at the console: the interactive mode that converts one file, and
// the key wait after a failed record when standard input is a terminal.
#include <stdint.h>

#include <string>
#include <vector>

#include "tool_suite.h"

namespace {

TEST_F(ToolTest, InteractiveModeConvertsOneFile) {
  const std::string kPrompts[] = {"    source file name: ", "    read file name(8+3 format): ",
                                  "    destination file name: ", "        array name[1..50]: "};
  const std::string kAllPrompts = kPrompts[0] + kPrompts[1] + kPrompts[2] + kPrompts[3];
  const CArrayNames page = {"page.htm", "page.c", "page_htm"};
  const std::string array49(49, 'a');
  const CArrayNames long_array = {"page.htm", "page.c", array49};
  const Tree earlier_c_file = {{"page.c", "an earlier C file"}};
  struct Case {
    const char* what;
    std::string input;
    std::string output;  // after the banner
    int status;
    Tree written;
    Tree before = {};              // beside page.txt before the run
    uint64_t file_size_limit = 0;  // a full disk, when not 0
  } cases[] = {
      {"a word a line",
       "page.htm\npage.txt\npage.c\npage_htm\n",
       kAllPrompts + kTranslateOk,
       0,
       {{"page.c", CArrayFile(page, "Hi!\n")}}},
      {"two words a line, empty lines between",
       "\n\npage.htm page.txt\r\n\r\n\tpage.c page_htm",
       kAllPrompts + kTranslateOk,
       0,
       {{"page.c", CArrayFile(page, "Hi!\n")}}},
      {"longest array name",
       "page.htm page.txt page.c " + array49 + "\n",
       kAllPrompts + kTranslateOk,
       0,
       {{"page.c", CArrayFile(long_array, "Hi!\n")}}},
      // The C file of the page that failed goes, so no earlier page is compiled.
      {"missing source",
       "gone.htm gone.txt gone.c gone_htm\n",
       kAllPrompts + "<ERROR> source gone.htm not exist!!!\n",
       1,
       {},
       {{"gone.c", "an earlier C file"}}},
      {"C file named as its source",
       "page.htm page.txt ./page.txt page_htm\n",
       kAllPrompts + "<ERROR> destination ./page.txt would overwrite an input of this run!!!\n",
       1,
       {}},
      {"no input",
       "",
       kPrompts[0] + "<ERROR> input ended before the source file name was given!!!\n",
       1,
       {}},
      {"input ends early",
       "page.htm page.txt\n",
       kPrompts[0] + kPrompts[1] + kPrompts[2] +
           "<ERROR> input ended before the destination file name was given!!!\n",
       1,
       {}},
      {"page name too long",
       "p234567890123456789X page.txt page.c page_htm\n",
       kPrompts[0] + "<ERROR> source file name is longer than 19 characters!!!\n",
       1,
       {}},
      {"array name too long",
       "page.htm page.txt page.c " + array49 + "X\n",
       kAllPrompts + "<ERROR> array name is longer than 49 characters!!!\n",
       1,
       {}},
      // The C file cut off is removed, the earlier one with it.
      {"C file on a full disk",
       "page.htm page.txt page.c page_htm\n",
       kAllPrompts + "<ERROR> page.c can NOT be written (File too large)!!!\n",
       1,
       {},
       earlier_c_file,
       CArrayFile(page, "Hi!\n").size() - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyDir();
    Write("page.txt", "Hi!\n");
    WriteTree(c.before);
    RunOptions options;
    options.standard_input = c.input;
    options.file_size_limit = c.file_size_limit;
    RunResult run = Run({}, options);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.output, kBanner + c.output);
    Tree expected = {{"page.txt", "Hi!\n"}};
    expected.insert(c.written.begin(), c.written.end());
    EXPECT_EQ(ReadTree(dir_), expected);
  }
}

TEST_F(ToolTest, KeyWaitOnATerminalTakesAnyKeyUnseen) {
  const Record good = {"good.htm", "good.txt", "1", "1", "good.c", "good_htm"};
  struct Case {
    const char* what;
    std::string list;
    std::string keys;
    int exit_status;
    std::string console;  // after the banner
  } cases[] = {
      {"Ctrl-C goes on", Line(good) + "cut.htm cut.txt\n", "\x03", 1,
       "<ERROR> reference record 2 (cut.htm) skipped: the list ends after its 2nd word!!!\n" +
           RecordsFailed(1, 2)},
      {"two waits, two keys", Line({"gone.htm", "gone.txt", "1", "1", "gone.c", "gone_htm"}),
       "\x03q", 1,
       "<ERROR> source gone.htm not exist!!!\n<ERROR> source gone.txt not exist!!!\n" +
           RecordsFailed(1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("good.txt", "good");
    Write("pages.ref", c.list);
    RunOptions options;
    options.use_terminal = true;
    options.terminal_input = c.keys;
    RunResult run = Run({"pages.ref"}, options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.output, kBanner + c.console);
    EXPECT_EQ(run.terminal_output, "");
  }
}

// A build gives the tool no console, closes its standard descriptors or
// sends its text to a full disk: no run may then wait for a key, write its
// text into a file, or end with 0 when its text was lost.
TEST_F(ToolTest, ConsoleThatIsNoTerminalClosedOrFull) {
  const Site site = TwoPages();
  const Record gone = {"gone.htm", "gone.gz", "1", "1", "gone.c", "gone_htm"};
  const std::vector<Record> with_gone = {site.records[0], gone, site.records[1]};
  const std::string kGone = "<ERROR> source gone.htm not exist!!!\n"
                            "<ERROR> source gone.gz not exist!!!\n";
  struct Case {
    const char* what;
    std::vector<Record> records;
    RunOptions options;
    int exit_status;
    std::string output;  // standard output and error, whatever of them is open
  } cases[] = {
      // A slow command piped into a build: the key wait must not wait for it.
      {"input an open pipe", with_gone, {}, 1, kBanner + kGone + RecordsFailed(1, 3)},
      {"input closed", with_gone, {}, 1, kBanner + kGone + RecordsFailed(1, 3)},
      // The list would take descriptor 1 and the console text land in it.
      {"output closed", site.records, {}, 0, ""},
      {"all three closed", with_gone, {}, 1, ""},
      {"output on a full disk", site.records, {}, 1,
       "<ERROR> standard output can NOT be written (No space left on device)!!!\n"},
  };
  cases[0].options.hold_input_open = true;
  cases[1].options.closed_descriptors = {0};
  cases[2].options.closed_descriptors = {1};
  cases[3].options.closed_descriptors = {0, 1, 2};
  cases[4].options.standard_output_path = "/dev/full";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyDir();
    Tree inputs = site.pages;
    inputs["pages.ref"] = ListOf(c.records);
    WriteTree(inputs);
    RunResult run = Run({"pages.ref"}, c.options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(ReadTree(dir_), BatchTree(inputs, c.records));
  }
}

}  // namespace
