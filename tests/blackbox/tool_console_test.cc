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
      {"missing source still ends OK",
       "gone.htm gone.txt gone.c gone_htm\n",
       kAllPrompts + "<ERROR> source gone.htm not exist!!!\n" + kTranslateOk,
       0,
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
       kAllPrompts + "<ERROR> destination page.c can NOT be written (File too large)!!!\n" +
           kTranslateOk,
       0,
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
      {"Ctrl-C goes on", Line(good) + "cut.htm cut.txt\n", "\x03", 0,
       "<ERROR> reference record 2 (cut.htm) skipped: the list ends after its 2nd word!!!\n" +
           std::string(kTranslateOk)},
      {"two waits, two keys", Line({"gone.htm", "gone.txt", "1", "1", "gone.c", "gone_htm"}),
       "\x03q", 0,
       "<ERROR> source gone.htm not exist!!!\n<ERROR> source gone.txt not exist!!!\n" +
           std::string(kTranslateOk)},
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

}  // namespace
