// pageimg deps, run as built, and its dependency file read back by a real make
// and a real ninja, which must rebuild after a source changes and only then.
#include <sys/stat.h>
#include <sys/time.h>

#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

class PageimgDepsTest : public PageimgTest {
 protected:
  // Moves the file's modification time a minute ahead, past any output's.
  void TouchLater(const std::string& name) {
    struct timeval now;
    gettimeofday(&now, NULL);
    struct timeval times[2] = {now, now};
    times[0].tv_sec += 60;
    times[1].tv_sec += 60;
    ASSERT_EQ(utimes(Path(name).c_str(), times), 0);
  }

  // Runs a build tool (make or ninja) in the scratch directory.
  RunResult Build(const std::vector<std::string>& command) {
    std::vector<std::string> args = {"-c", "exec \"$@\" </dev/null", "build"};
    args.insert(args.end(), command.begin(), command.end());
    return RunProgram("/bin/sh", args, dir_);
  }
};

const char kSiteDepfile[] =
    "hp_merge hp_file.h index_html.c logo_png.c setup_htm.c status_js.c style_css.c: \\\n"
    "  site.ref \\\n"
    "  index.html.gz \\\n"
    "  logo.png.gz \\\n"
    "  setup.htm.gz \\\n"
    "  status.js.gz \\\n"
    "  style.css.gz\n";

TEST_F(PageimgDepsTest, TheExampleListsOutputsAndInputsAsToolSeesThem) {
  CopySite("site");
  RunResult run = Pageimg({"deps", "site.ref"}, "site");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, ConsoleText(kSiteDepfile));

  run = Pageimg({"deps", "site.ref", "-o", "site.d", "--target", "stamp", "--base", ".."}, "site");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(Read("site/site.d"),
            "site/stamp site/hp_merge site/hp_file.h site/index_html.c site/logo_png.c "
            "site/setup_htm.c site/status_js.c site/style_css.c: \\\n"
            "  site/site.ref \\\n"
            "  site/index.html.gz \\\n"
            "  site/logo.png.gz \\\n"
            "  site/setup.htm.gz \\\n"
            "  site/status.js.gz \\\n"
            "  site/style.css.gz\n");

  // Never over an input.
  run = Pageimg({"deps", "site.ref", "-o", "index.html.gz"}, "site");
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(Read("site/index.html.gz"),
            ReadFileOrAddFailure(std::string(EXAMPLE_SITE_DIR) + "/index.html.gz"));
}

TEST_F(PageimgDepsTest, BlanksHashesDollarsAndBackslashesAreEscapedAsMakeReadsThem) {
  // A source word may hold '#', '$' and backslashes; the list's own name and
  // --base bring blanks.
  Write("a list #1.ref",
        "a.htm s#1$x.gz 1 1 a.c a_htm\n"
        "b.htm back\\slash.gz 1 1 b\\.c b_htm\n"
        "c.htm end\\ 1 1 c\\\\#.c c_htm\n"
        "d.htm cut 1\n");
  RunResult run = PageimgStdout({"deps", "a list #1.ref", "--target", "$out"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, ConsoleText("$$out hp_merge hp_file.h a.c b\\.c c\\\\\\\\\\#.c: \\\n"
                                    "  a\\ list\\ \\#1.ref \\\n"
                                    "  s\\#1$$x.gz \\\n"
                                    "  back\\slash.gz \\\n"
                                    "  end\\\\\n"));
  // The record tool fails is told apart, on standard error.
  EXPECT_EQ(Pageimg({"deps", "a list #1.ref"})
                .output.find(ConsoleText(
                    "a list #1.ref:4:1: error: record skipped, tool fails it: the list ends after "
                    "its 3rd word\n")),
            0u);
}

// Copies the example site into a directory whose name needs escaping, and
// returns the command that regenerates the dependency file and runs tool
// there, as the build step of the scratch directory.
const char kSiteDir[] = "the site #1";

std::string StepCommand() {
  return std::string("cd '") + kSiteDir + "' && " + ShellCommand(PageimgCommand()) +
         " deps site.ref -o ../site.d --base .. --target ../stamp && " +
         ShellCommand(ToolCommand()) + " site.ref >/dev/null && cd .. && touch stamp && " +
         "echo run >>runs";
}

TEST_F(PageimgDepsTest, MakeRebuildsWhenASourceChangesAndOnlyThen) {
  CopySite(kSiteDir);
  Write("Makefile", "stamp:\n\t" + StepCommand() + "\n-include site.d\n");
  EXPECT_EQ(Build({"make"}).exit_status, 0);
  EXPECT_EQ(Read("runs"), "run\n");
  RunResult again = Build({"make"});
  EXPECT_EQ(again.exit_status, 0) << again.output;
  EXPECT_EQ(Read("runs"), "run\n") << again.output;
  TouchLater(std::string(kSiteDir) + "/style.css.gz");
  EXPECT_EQ(Build({"make"}).exit_status, 0);
  EXPECT_EQ(Read("runs"), "run\nrun\n");
  TouchLater(std::string(kSiteDir) + "/site.ref");
  EXPECT_EQ(Build({"make"}).exit_status, 0);
  EXPECT_EQ(Read("runs"), "run\nrun\nrun\n");
}

TEST_F(PageimgDepsTest, NinjaRebuildsWhenASourceChangesAndOnlyThen) {
  CopySite(kSiteDir);
  // Ninja wants every output the dependency file names declared, the first
  // one first.
  std::string outputs = "stamp";
  for (const char* output : {"hp_merge", "hp_file.h", "index_html.c", "logo_png.c", "setup_htm.c",
                             "status_js.c", "style_css.c"}) {
    outputs += " the$ site$ #1/" + std::string(output);
  }
  Write("build.ninja", "rule pages\n  command = " + StepCommand() +
                           "\n  depfile = site.d\n  deps = gcc\n" + "build " + outputs +
                           ": pages\n");
  RunResult first = Build({"ninja"});
  EXPECT_EQ(first.exit_status, 0) << first.output;
  EXPECT_EQ(Read("runs"), "run\n");
  RunResult again = Build({"ninja"});
  EXPECT_EQ(again.exit_status, 0) << again.output;
  EXPECT_NE(again.output.find("no work to do"), std::string::npos) << again.output;
  TouchLater(std::string(kSiteDir) + "/logo.png.gz");
  RunResult rebuilt = Build({"ninja"});
  EXPECT_EQ(rebuilt.exit_status, 0) << rebuilt.output;
  EXPECT_EQ(Read("runs"), "run\nrun\n");
}

}  // namespace
