// The tool at the console: the interactive mode that converts one file, and
// the key wait after a failed record when standard input is a terminal.
#include <stdint.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_table.h"
#include "tool_suite.h"

namespace {

const std::string kPrompts[] = {"    source file name: ", "    read file name(8+3 format): ",
                                "    destination file name: ", "        array name[1..50]: "};
const std::string kAllPrompts = kPrompts[0] + kPrompts[1] + kPrompts[2] + kPrompts[3];
const CArrayNames kPage = {"page.htm", "page.c", "page_htm"};
const std::string kArray49(49, 'a');

// One file converted in the interactive mode, from the words typed for its
// four questions, beside page.txt ("Hi!\n").
struct InteractiveCase : TableCase {
  std::string input;
  std::string output;  // after the banner
  int status;
  Tree written;
  Tree before = {};               // beside page.txt before the run
  uint64_t file_size_limit = 0;   // a full disk, when not 0
  bool read_only_source = false;  // page.txt of mode 0444, the run unprivileged
};

class InteractiveMode : public ToolTest, public ::testing::WithParamInterface<InteractiveCase> {};

TEST_P(InteractiveMode, ConvertsOneFile) {
  const InteractiveCase& c = GetParam();
  Write("page.txt", "Hi!\n");
  WriteTree(c.before);
  RunOptions options;
  options.standard_input = c.input;
  options.file_size_limit = c.file_size_limit;
  options.unprivileged = c.read_only_source;
  if (std::string why = WhyCannotRun(options); !why.empty())
    GTEST_SKIP() << why;
  if (c.read_only_source) {
    ASSERT_EQ(chmod(Path("page.txt").c_str(), 0444), 0);
  }
  RunResult run = Run({}, options);
  EXPECT_EQ(run.exit_status, c.status);
  EXPECT_EQ(run.output, ConsoleText(kBanner + c.output));
  Tree expected = {{"page.txt", "Hi!\n"}};
  expected.insert(c.written.begin(), c.written.end());
  EXPECT_EQ(ReadTree(dir_), expected);
}

std::vector<InteractiveCase> InteractiveCases() {
  const Tree earlier_c_file = {{"page.c", "an earlier C file"}};
  return {
      {"AWordALine",
       "page.htm\npage.txt\npage.c\npage_htm\n",
       kAllPrompts + kTranslateOk,
       0,
       {{"page.c", CArrayFile(kPage, "Hi!\n")}}},
      {"TwoWordsALineEmptyLinesBetween",
       "\n\npage.htm page.txt\r\n\r\n\tpage.c page_htm",
       kAllPrompts + kTranslateOk,
       0,
       {{"page.c", CArrayFile(kPage, "Hi!\n")}}},
      {"LongestArrayName",
       "page.htm page.txt page.c " + kArray49 + "\n",
       kAllPrompts + kTranslateOk,
       0,
       {{"page.c", CArrayFile({"page.htm", "page.c", kArray49}, "Hi!\n")}}},
      // The C file of the page that failed goes, so no earlier page is compiled.
      {"MissingSource",
       "gone.htm gone.txt gone.c gone_htm\n",
       kAllPrompts + "<ERROR> source gone.htm not exist!!!\n",
       1,
       {},
       {{"gone.c", "an earlier C file"}}},
      {"CFileNamedAsItsSource",
       "page.htm page.txt ./page.txt page_htm\n",
       kAllPrompts + "<ERROR> destination ./page.txt would overwrite an input of this run!!!\n",
       1,
       {}},
      {"NoInput",
       "",
       kPrompts[0] + "<ERROR> input ended before the source file name was given!!!\n",
       1,
       {}},
      {"InputEndsEarly",
       "page.htm page.txt\n",
       kPrompts[0] + kPrompts[1] + kPrompts[2] +
           "<ERROR> input ended before the destination file name was given!!!\n",
       1,
       {}},
      {"PageNameTooLong",
       "p234567890123456789X page.txt page.c page_htm\n",
       kPrompts[0] + "<ERROR> source file name is longer than 19 characters!!!\n",
       1,
       {}},
      {"ArrayNameTooLong",
       "page.htm page.txt page.c " + kArray49 + "X\n",
       kAllPrompts + "<ERROR> array name is longer than 49 characters!!!\n",
       1,
       {}},
      // A source the user may not write is read (it once failed like a
      // missing one).
      {"ReadOnlySource",
       "page.htm page.txt page.c page_htm\n",
       kAllPrompts + kTranslateOk,
       0,
       {{"page.c", CArrayFile(kPage, "Hi!\n")}},
       {},
       0,
       true},
      // What the compilers would refuse or miscount is refused, and an
      // earlier C file of the name removed, as in a batch run.
      {"PageLargerThanAFarArrayHolds",
       "big.htm big.txt big.c big_htm\n",
       kAllPrompts + "<ERROR> page big.htm (source big.txt) is 65536 bytes; a far array holds at "
                     "most 65535!!!\n",
       1,
       {{"big.txt", std::string(65536, 'x')}},
       {{"big.txt", std::string(65536, 'x')}, {"big.c", "an earlier C file"}}},
      {"ArrayNameNotAnIdentifier",
       "page.htm page.txt page.c 404_page\n",
       kAllPrompts + "<ERROR> page page.htm: array name 404_page is not a C identifier (a letter "
                     "or _, then letters, digits and _)!!!\n",
       1,
       {},
       earlier_c_file},
      {"PageNameHoldsAQuote",
       "a\"b page.txt page.c page_htm\n",
       kAllPrompts + "<ERROR> page a\"b: the page name holds '\"', which would end its string in "
                     "hp_file.h!!!\n",
       1,
       {},
       earlier_c_file},
      {"CFileNameEndsAComment",
       "page.htm page.txt p*/.c page_htm\n",
       kAllPrompts + "<ERROR> page page.htm: C file name p*/.c holds */, which would end the "
                     "banner comment of the C file!!!\n",
       1,
       {}},
      // The C file cut off is removed, the earlier one with it.
      {"CFileOnAFullDisk",
       "page.htm page.txt page.c page_htm\n",
       kAllPrompts + "<ERROR> page.c can NOT be written (File too large)!!!\n",
       1,
       {},
       earlier_c_file,
       CArrayFile(kPage, "Hi!\n").size() - 1},
  };
}

INSTANTIATE_TEST_SUITE_P(Console, InteractiveMode, ::testing::ValuesIn(InteractiveCases()),
                         CaseTitle<InteractiveCase>);

// The key wait on a terminal: each failure waits for one key, any key, read
// unseen, and the run goes on.
struct KeyWaitCase : TableCase {
  std::string list;
  std::string keys;  // typed once the terminal is set for a key wait
  int exit_status;
  std::string console;  // after the banner
};

class KeyWaitOnATerminal : public ToolTest, public ::testing::WithParamInterface<KeyWaitCase> {};

TEST_P(KeyWaitOnATerminal, TakesAnyKeyUnseen) {
  const KeyWaitCase& c = GetParam();
  RunOptions options;
  options.use_terminal = true;
  options.terminal_input = c.keys;
  if (std::string why = WhyCannotRun(options); !why.empty())
    GTEST_SKIP() << why;
  Write("good.txt", "good");
  Write("pages.ref", c.list);
  RunResult run = Run({"pages.ref"}, options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, c.exit_status);
  EXPECT_EQ(run.output, ConsoleText(kBanner + c.console));
  EXPECT_EQ(run.terminal_output, "");
}

std::vector<KeyWaitCase> KeyWaitCases() {
  const Record good = {"good.htm", "good.txt", "1", "1", "good.c", "good_htm"};
  return {
      {"CtrlCGoesOn", Line(good) + "cut.htm cut.txt\n", "\x03", 1,
       "<ERROR> reference record 2 (cut.htm) skipped: the list ends after its 2nd word!!!\n" +
           RecordsFailed(1, 2)},
      {"TwoWaitsTwoKeys", Line({"gone.htm", "gone.txt", "1", "1", "gone.c", "gone_htm"}), "yq", 1,
       "<ERROR> source gone.htm not exist!!!\n<ERROR> source gone.txt not exist!!!\n" +
           RecordsFailed(1, 1)},
  };
}

INSTANTIATE_TEST_SUITE_P(Console, KeyWaitOnATerminal, ::testing::ValuesIn(KeyWaitCases()),
                         CaseTitle<KeyWaitCase>);

// A build gives the tool no console, closes its standard descriptors or
// sends its text to a full disk: no run may then wait for a key, write its
// text into a file, or end with 0 when its text was lost.
struct NoTerminalCase : TableCase {
  bool with_gone;  // a record whose source is missing: two key waits
  RunOptions options;
  int exit_status;
  std::string output;  // standard output and error, whatever of them is open
};

class ConsoleThatIsNoTerminal : public ToolTest,
                                public ::testing::WithParamInterface<NoTerminalCase> {};

TEST_P(ConsoleThatIsNoTerminal, NeitherWaitsNorLosesText) {
  const NoTerminalCase& c = GetParam();
  if (std::string why = WhyCannotRun(c.options); !why.empty())
    GTEST_SKIP() << why;
  const Site site = TwoPages();
  const Record gone = {"gone.htm", "gone.gz", "1", "1", "gone.c", "gone_htm"};
  const std::vector<Record> records =
      c.with_gone ? std::vector<Record>{site.records[0], gone, site.records[1]} : site.records;
  Tree inputs = site.pages;
  inputs["pages.ref"] = ListOf(records);
  WriteTree(inputs);
  RunResult run = Run({"pages.ref"}, c.options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, c.exit_status);
  EXPECT_EQ(run.output, ConsoleText(c.output));
  EXPECT_EQ(ReadTree(dir_), BatchTree(inputs, records));
}

std::vector<NoTerminalCase> NoTerminalCases() {
  const std::string kGone = std::string(kBanner) +
                            "<ERROR> source gone.htm not exist!!!\n"
                            "<ERROR> source gone.gz not exist!!!\n" +
                            RecordsFailed(1, 3);
  std::vector<NoTerminalCase> cases = {
      // A slow command piped into a build: the key wait must not wait for it.
      {"InputAnOpenPipe", true, {}, 1, kGone},
      {"InputClosed", true, {}, 1, kGone},
      // Input redirected from the null device in a console, where the
      // console still has keys to give.
      {"InputTheNullDeviceInATerminal", true, {}, 1, kGone},
      // The list would take descriptor 1 and the console text land in it.
      {"OutputClosed", false, {}, 0, ""},
      {"AllThreeClosed", true, {}, 1, ""},
      {"OutputOnAFullDisk",
       false,
       {},
       1,
       "<ERROR> standard output can NOT be written (No space left on device)!!!\n"},
  };
  cases[0].options.hold_input_open = true;
  cases[1].options.closed_descriptors = {0};
  cases[2].options.use_terminal = true;
  cases[2].options.standard_input_path = "/dev/null";
  cases[3].options.closed_descriptors = {1};
  cases[4].options.closed_descriptors = {0, 1, 2};
  cases[5].options.standard_output_path = "/dev/full";
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleThatIsNoTerminal, ::testing::ValuesIn(NoTerminalCases()),
                         CaseTitle<NoTerminalCase>);

}  // namespace
