// pageimg deps, run as built, and its dependency file read back by a real make
// and a real ninja, which must rebuild after a source changes and only then.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

class PageimgDepsTest : public PageimgTest {};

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

// A page of the image only (C file and array name "-") is read, and has no C
// file: its source is an input, and no "-" a target.
TEST_F(PageimgDepsTest, APageOfTheImageOnlyGivesAnInputAndNoTarget) {
  Write("l.ref",
        "a.htm a.gz 1 1 - -\n"
        "b.htm b.gz 1 1 b.c b_htm\n");
  RunResult run = PageimgStdout({"deps", "l.ref"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, ConsoleText("hp_merge hp_file.h b.c: \\\n"
                                    "  l.ref \\\n"
                                    "  a.gz \\\n"
                                    "  b.gz\n"));
}

// The list's own name and --target go through the same rule as a record's
// words; a record tool fails is reported in tool's words and the file written
// all the same, with an exit status of its own.
TEST_F(PageimgDepsTest, TheListsNameAndTheTargetAreWordsTooAndSkippedRecordsExitThree) {
  Write("a list #1$.ref",
        "a.htm a.gz 1 1 a.c a_htm\n"
        "d.htm cut 1\n");
  RunResult run = PageimgStdout({"deps", "a list #1$.ref", "--target", "$out"});
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.output, ConsoleText("$$out hp_merge hp_file.h a.c: \\\n"
                                    "  a\\ list\\ \\#1$$.ref \\\n"
                                    "  a.gz\n"));
  // The record tool fails is told apart, on standard error.
  EXPECT_EQ(Pageimg({"deps", "a list #1$.ref"})
                .output.find(ConsoleText(
                    "a list #1$.ref:2:1: error: tool fails the record: reference record 2 (d.htm) "
                    "skipped: the list ends after its 3rd word\n")),
            0u);

  Write("old.d", "old\n");
  run = Pageimg({"deps", "a list #1$.ref", "--target", "stamp;x", "-o", "old.d"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output,
            ConsoleText("a list #1$.ref: error: --target 'stamp;x': a dependency file "
                        "cannot carry ';'\n"
                        "a list #1$.ref:2:1: error: tool fails the record: reference "
                        "record 2 (d.htm) skipped: the list ends after its 3rd word\n"));
  EXPECT_EQ(Read("old.d"), "old\n");
  // A blank at a name's end is the list's own name's alone: a word holds none.
  // Windows drops it from a name it opens.
  if (RunsWindowsBuilds())
    return;
  Write("end ", "a.htm a.gz 1 1 a.c a_htm\n");
  run = Pageimg({"deps", "end ", "-o", "old.d"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, ConsoleText("end : error: the list 'end ': a dependency file cannot carry "
                                    "' ' at the end\n"));
  EXPECT_EQ(Read("old.d"), "old\n");
}

// A name in a record, as the source (a prerequisite) and as the C file (a
// target): written so that a real make and a real ninja read back that very
// name, or refused, with no dependency file written.
struct NameCase : TableCase {
  std::string name;
  std::string word;     // as the dependency file holds it; "" when refused
  std::string refusal;  // what deps says keeps the name out, when it is refused
  // What tool says when it refuses the name as a C file, which then is no
  // target; "" when it takes it.
  std::string tool_refusal;
};

class DepsName : public PageimgDepsTest, public ::testing::WithParamInterface<NameCase> {
 protected:
  // name as a path of a build.ninja.
  static std::string NinjaPath(const std::string& name) {
    std::string path;
    for (char c : name) {
      if (c == '$' || c == ' ' || c == ':')
        path += '$';
      path += c;
    }
    return path;
  }

  // The name as pageimg prints it: control bytes as \xHH.
  static std::string PrintableName(const std::string& name) {
    std::string text;
    for (unsigned char c : name) {
      char byte[8];
      snprintf(byte, sizeof byte, "\\x%02X", c);
      text += c < 0x20 || c == 0x7F ? std::string(byte) : std::string(1, static_cast<char>(c));
    }
    return text;
  }

  // The inputs ninja recorded for hp_merge from the dependency file in dir.
  std::vector<std::string> NinjaDeps(const std::string& dir) {
    RunResult deps = Build({"ninja", "-C", dir, "-t", "deps", "hp_merge"});
    EXPECT_EQ(deps.exit_status, 0) << deps.output;
    std::vector<std::string> inputs;
    size_t at = 0;
    while ((at = deps.output.find("\n    ", at)) != std::string::npos) {
      at += 5;
      const size_t end = deps.output.find('\n', at);
      inputs.push_back(deps.output.substr(at, end - at));
    }
    return inputs;
  }

  // Runs deps over dir/list, whose record names the case's name as its field
  // (the source or the C file, whose word starts at column), into dir/deps.d,
  // which holds "old" before, and checks what it says.
  void RunOver(const std::string& dir, const std::string& list, const std::string& field,
               int column) {
    const NameCase& name_case = GetParam();
    WriteIn(dir, "deps.d", "old\n");
    RunResult run = Pageimg({"deps", list, "-o", "deps.d"}, dir);
    if (name_case.word.empty()) {
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.output,
                ConsoleText(list + ":1:" + std::to_string(column) +
                            ": error: record 1 (p.htm): " + field + " '" +
                            PrintableName(name_case.name) + "': " + name_case.refusal + "\n"));
      EXPECT_EQ(Read(dir + "/deps.d"), "old\n") << "a refused name leaves the old file";
    } else {
      EXPECT_EQ(run.exit_status, 0) << run.output;
      EXPECT_EQ(run.output, "");
    }
  }
};

TEST_P(DepsName, AsASourceIsReadBackByMakeAndNinjaOrRefused) {
  const NameCase& name_case = GetParam();
  WriteIn("s", "s.ref", "p.htm " + name_case.name + " 1 1 p.c p_htm\n");
  RunOver("s", "s.ref", "source", 7);
  if (name_case.word.empty())
    return;
  EXPECT_EQ(Read("s/deps.d"),
            "hp_merge hp_file.h p.c: \\\n"
            "  s.ref \\\n"
            "  " +
                name_case.word + "\n");
  // make: the prerequisites of hp_merge, as its recipe sees them.
  WriteIn("s", name_case.name, "");
  WriteIn("s", "probe.mk", "-include deps.d\nhp_merge: ; $(file >got,$^)\n");
  RunResult make = Build({"make", "-C", "s", "-f", "probe.mk", "hp_merge"});
  EXPECT_EQ(make.exit_status, 0) << make.output;
  EXPECT_EQ(Read("s/got"), "s.ref " + name_case.name + "\n");
  // ninja: what it records from the file, and nothing to do a second time.
  WriteIn("s", "build.ninja",
          "rule r\n  command = touch hp_merge hp_file.h p.c\n  depfile = deps.d\n  deps = gcc\n"
          "build hp_merge hp_file.h p.c: r\n");
  RunResult ninja = Build({"ninja", "-C", "s"});
  EXPECT_EQ(ninja.exit_status, 0) << ninja.output;
  EXPECT_EQ(NinjaDeps("s"), (std::vector<std::string>{"s.ref", name_case.name}));
  RunResult again = Build({"ninja", "-C", "s"});
  EXPECT_NE(again.output.find("no work to do"), std::string::npos) << again.output;
}

TEST_P(DepsName, AsACFileIsReadBackByMakeAndNinjaOrRefused) {
  const NameCase& name_case = GetParam();
  WriteIn("c", "c.ref", "p.htm p.gz 1 1 " + name_case.name + " p_htm\n");
  if (!name_case.tool_refusal.empty()) {
    // tool fails the record and writes no C file: deps names none.
    RunResult run = Pageimg({"deps", "c.ref", "-o", "deps.d"}, "c");
    EXPECT_EQ(run.exit_status, 3);
    EXPECT_EQ(
        run.output,
        ConsoleText("c.ref:1:16: error: tool fails the record: page p.htm: C file name " +
                    PrintableName(name_case.name) + " holds " + name_case.tool_refusal + "\n"));
    EXPECT_EQ(Read("c/deps.d"), "hp_merge hp_file.h: \\\n  c.ref \\\n  p.gz\n");
    return;
  }
  RunOver("c", "c.ref", "C file", 16);
  if (name_case.word.empty())
    return;
  EXPECT_EQ(Read("c/deps.d"), "hp_merge hp_file.h " + name_case.word +
                                  ": \\\n"
                                  "  c.ref \\\n"
                                  "  p.gz\n");
  // make: the target of that name, named on the command line as it is, and
  // its prerequisites.
  WriteIn("c", "p.gz", "");
  WriteIn("c", "probe.mk", "-include deps.d\n%:: ; $(file >>got,$@|$^)\n");
  RunResult make = Build({"make", "-C", "c", "-f", "probe.mk", "--", name_case.name});
  EXPECT_EQ(make.exit_status, 0) << make.output;
  EXPECT_NE(("\n" + Read("c/got")).find("\n" + name_case.name + "|c.ref p.gz\n"), std::string::npos)
      << Read("c/got");
  // ninja: every target of a dependency file must be an output of its step.
  WriteIn("c", "build.ninja",
          "rule r\n  command = touch hp_merge hp_file.h\n  depfile = deps.d\n  deps = gcc\n"
          "build hp_merge hp_file.h " +
              NinjaPath(name_case.name) + ": r\n");
  RunResult ninja = Build({"ninja", "-C", "c"});
  EXPECT_EQ(ninja.exit_status, 0) << ninja.output;
  EXPECT_EQ(NinjaDeps("c"), (std::vector<std::string>{"c.ref", "p.gz"}));
}

std::string CannotCarry(const std::string& what) {
  return "a dependency file cannot carry " + what;
}

INSTANTIATE_TEST_SUITE_P(
    PageimgDeps, DepsName,
    ::testing::ValuesIn(std::vector<NameCase>{
        // Carried, escaped where Make or Ninja give the character a meaning.
        {{"AColon"}, "a:b.gz", "a\\:b.gz", "", ""},
        {{"AColonAfterADriveLetter"}, "C:page", "C\\:page", "", ""},
        {{"ADollar"}, "s$1.gz", "s$$1.gz", "", ""},
        {{"AVariableReference"}, "${x}.gz", "$${x}.gz", "", ""},
        {{"AHash"}, "s#1.gz", "s\\#1.gz", "", ""},
        {{"AHashAtTheEnd"}, "a#", "a\\#", "", ""},
        {{"ABackslashInTheMiddle"}, "back\\slash", "back\\slash", "", ""},
        {{"TwoBackslashes"}, "a\\\\b", "a\\\\b", "", ""},
        {{"ParenthesesBeforeTheEnd"}, "logo(1).png", "logo(1).png", "", ""},
        {{"ATildeInside"}, "a~1.htm", "a~1.htm", "", ""},
        {{"PunctuationWithoutMeaning"}, "a+b,c@d!e{f}-_]", "a+b,c@d!e{f}-_]", "", ""},
        {{"NonAscii"}, "caf\xC3\xA9.htm", "caf\xC3\xA9.htm", "", ""},
        // Refused: what Make or Ninja cannot read back, as it is or escaped.
        {{"ASemicolonThatWouldRunACommand"}, "a;touch${IFS}PW", "", CannotCarry("';'"), ""},
        {{"APipe"}, "a|b", "", CannotCarry("'|'"), ""},
        {{"AStar"}, "a*.gz", "", CannotCarry("'*'"), ""},
        {{"AQuestionMark"}, "a?.gz", "", CannotCarry("'?'"), ""},
        {{"AnOpeningBracket"}, "a[1].gz", "", CannotCarry("'['"), ""},
        {{"AnAmpersand"}, "a&b", "", CannotCarry("'&'"), ""},
        {{"AnEqualsSign"}, "a=b", "", CannotCarry("'='"), ""},
        {{"APercentSign"}, "100%.htm", "", CannotCarry("'%'"), ""},
        {{"ADoubleQuote"},
         "a\"b",
         "",
         CannotCarry("'\"'"),
         "'\"', which would end its #include in hp_file.h"},
        {{"ASingleQuote"}, "a'b", "", CannotCarry("'''"), ""},
        {{"ABackquote"}, "a`b", "", CannotCarry("'`'"), ""},
        {{"AngleBrackets"}, "sp<>x", "", CannotCarry("'<'"), ""},
        {{"ACaret"}, "a^b", "", CannotCarry("'^'"), ""},
        {{"AControlByte"},
         "a\x01"
         "b",
         "",
         CannotCarry("byte 0x01"),
         "control byte 0x01, which its #include in hp_file.h cannot hold"},
        {{"ADeleteByte"},
         "a\x7F"
         "b",
         "",
         CannotCarry("byte 0x7F"),
         "control byte 0x7F, which its #include in hp_file.h cannot hold"},
        {{"ABackslashAtTheEnd"}, "end\\", "", CannotCarry("a backslash at the end"), ""},
        {{"ABackslashBeforeAHash"}, "c\\\\#.c", "", CannotCarry("a backslash before '#'"), ""},
        {{"ABackslashBeforeADollar"}, "a\\$b", "", CannotCarry("a backslash before '$'"), ""},
        {{"ABackslashBeforeAColon"}, "a\\:b", "", CannotCarry("a backslash before ':'"), ""},
        {{"AColonAtTheEnd"}, "a:", "", CannotCarry("':' at the end"), ""},
        {{"ALeadingTilde"}, "~root", "", "Make reads a leading '~' as a home directory", ""},
        {{"AnArchiveMember"},
         "lib(a.o)",
         "",
         "Make reads a name ending in ')' after a '(' as an archive member",
         ""},
        {{"ASpecialTarget"},
         ".PHONY",
         "",
         "Make reserves the names of a '.' and capitals for its special targets",
         ""},
    }),
    CaseTitle<NameCase>);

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
