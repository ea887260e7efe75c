// The status line of pageimg's long steps: drawn on standard error, over and
// over in place, when that is a terminal (here a pseudo-terminal that script
// gives the step), and cleared at the end; in a pipe not a byte of it.
#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

struct StatusLineCase : TableCase {
  std::vector<std::string> args;  // pageimg's, in a directory holding the site site/
  std::string line;               // the line as first drawn, before any page is done
};

class StatusLine : public PageimgTest, public ::testing::WithParamInterface<StatusLineCase> {
 protected:
  void SetUp() override {
    PageimgTest::SetUp();
    if (RunsWindowsBuilds())
      GTEST_SKIP() << "Wine draws a Windows program's console output on a terminal with escape "
                      "sequences of its own, not the bytes the program writes";
  }
};

TEST_P(StatusLine, IsDrawnOnATerminalAndNowhereElse) {
  const StatusLineCase& test_case = GetParam();
  WriteIn("site", "index.html", "<p>index</p>");
  WriteIn("site", "style.css", "p { margin: 0 }");
  std::vector<std::string> command = PageimgCommand();
  command.insert(command.end(), test_case.args.begin(), test_case.args.end());

  // script's terminal ends each line of the report with CR LF: the line's
  // own CR stands before its text, and once more before the blanks that
  // clear it.
  RunResult on_terminal =
      RunProgram("/usr/bin/script", {"-qec", ShellCommand(command), "/dev/null"}, dir_);
  EXPECT_EQ(on_terminal.exit_status, 0) << on_terminal.output;
  const std::string& shown = on_terminal.output;
  const size_t drawn = shown.find("\r" + test_case.line);
  EXPECT_NE(drawn, std::string::npos) << shown;
  const size_t cleared = shown.rfind("\r" + std::string(test_case.line.size(), ' ') + "\r");
  EXPECT_NE(cleared, std::string::npos) << shown;
  EXPECT_LT(drawn, cleared);

  WriteIn("site", "index.html", "<p>index, changed</p>");
  RunResult in_pipe = RunProgram(command, {}, dir_);
  EXPECT_EQ(in_pipe.exit_status, 0);
  EXPECT_EQ(in_pipe.output.find('\r'), std::string::npos) << in_pipe.output;
}

INSTANTIATE_TEST_SUITE_P(
    Pageimg, StatusLine,
    ::testing::ValuesIn(std::vector<StatusLineCase>{
        {{"Compress"}, {"compress", "site"}, "compress: 0/2 pages, 0.0 s"},
        {{"Stage"}, {"stage", "--compress", "-o", "out", "site"}, "stage: 0/2 pages, 0.0 s"},
    }),
    CaseTitle<StatusLineCase>);

}  // namespace
