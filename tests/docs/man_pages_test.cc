// The man pages as their readers see them, rendered by man: each renders
// without a warning and names every option its program's --help names,
// pageimg's top level anywhere in its page, each of its commands in that
// command's section and pageimg-serve's in serve's.  An option or a command
// added to a program without its man page fails here.
#include <ctype.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "case_table.h"
#include "child_process.h"
#include "scratch_dir_test.h"

namespace {

// The options a help names: every word that begins with one or two dashes
// and a letter or digit, and a lone "?" (tool's), each once, in order.
std::vector<std::string> OptionsNamed(const std::string& help) {
  static const std::regex kOption(
      R"((?:^|[\s\[|,(/"])(--?[A-Za-z0-9][A-Za-z0-9_-]*|\?(?=$|[\s\]|,])))");
  std::vector<std::string> options;
  for (std::sregex_iterator it(help.begin(), help.end(), kOption), end; it != end; ++it) {
    const std::string option = (*it)[1];
    if (std::find(options.begin(), options.end(), option) == options.end())
      options.push_back(option);
  }
  return options;
}

// The commands a CLI11 help lists under "Subcommands:", one a line.
std::vector<std::string> CommandsListed(const std::string& help) {
  std::istringstream lines(help);
  std::vector<std::string> commands;
  bool listing = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "Subcommands:") {
      listing = true;
    } else if (listing && line.compare(0, 2, "  ") == 0) {
      std::istringstream words(line);
      std::string command;
      words >> command;
      commands.push_back(command);
    } else {
      listing = false;
    }
  }
  return commands;
}

bool IsWordByte(char byte) {
  return isalnum(static_cast<unsigned char>(byte)) || byte == '_' || byte == '-';
}

// Whether text holds option as a word of its own.
bool NamesOption(const std::string& text, const std::string& option) {
  for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
    const size_t end = at + option.size();
    if ((at == 0 || !IsWordByte(text[at - 1])) && (end == text.size() || !IsWordByte(text[end])))
      return true;
  }
  return false;
}

// A section of a rendered page as one line of text: its lines joined, the
// line breaks groff makes after a word's dash undone.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos)
      continue;
    if (!text.empty() && text.back() != '-')
      text += ' ';
    text += line.substr(start);
  }
  return text;
}

// The section of a rendered page headed by heading (a subsection, as man
// sets it, three columns in), joined; "" when the page has none.
std::string SectionOf(const std::string& page, const std::string& heading) {
  std::istringstream lines(page);
  std::vector<std::string> section;
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    const size_t indent = line.find_first_not_of(' ');
    if (indent != std::string::npos && indent <= 3)
      inside = line == "   " + heading;
    else if (inside)
      section.push_back(line);
  }
  return Joined(section);
}

std::string WholePage(const std::string& page) {
  std::istringstream lines(page);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);)
    all.push_back(line);
  return Joined(all);
}

struct ManPageCase : TableCase {
  const char* program;  // whose --help names the options, the whole page's
  // Whether the help lists commands, each with a --help of its own and a
  // section of the page named after it.
  bool commands;
  // A second program whose --help is the command server_command's, and
  // whose options are that command's section's; nullptr for none.
  const char* server;
  const char* server_command;
};

class ManPage : public ScratchDirTest, public ::testing::WithParamInterface<ManPageCase> {
 protected:
  // The page of the case as man renders it at 80 columns, groff's
  // hyphenation on (as a reader has it) or off; what man says on standard
  // error is a failure.
  std::string Rendered(bool hyphenation) {
    Write("page.txt", "");
    RunOptions options;
    options.standard_output_path = Path("page.txt");
    options.environment = {{"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}};
    if (!hyphenation)
      options.environment.push_back({"MANROFFOPT", "-rHY=0"});
    const std::string page = std::string(MAN_PAGES_DIR "/") + GetParam().title + ".1";
    RunResult man = RunProgram(MAN_PATH, {"--warnings", "-l", page}, dir_, options);
    EXPECT_EQ(man.exit_status, 0) << page;
    EXPECT_EQ(man.output, "") << page;
    return Read("page.txt");
  }

  // The options program's help, asked for with args, names: at least one,
  // so that a help the pattern no longer reads fails instead of passing.
  std::vector<std::string> HelpOptions(const std::string& program,
                                       const std::vector<std::string>& args, std::string* help) {
    RunResult run = RunProgram(program, args, dir_);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    *help = run.output;
    const std::vector<std::string> options = OptionsNamed(run.output);
    EXPECT_FALSE(options.empty()) << run.output;
    return options;
  }

  void ExpectNamed(const std::string& text, const std::vector<std::string>& options,
                   const std::string& where) {
    for (const std::string& option : options)
      EXPECT_TRUE(NamesOption(text, option)) << option << " is not in " << where;
  }
};

TEST_P(ManPage, RendersWithoutAWarning) {
  if (GetParam().program == nullptr)
    GTEST_SKIP() << "pageimg is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  const std::string page = Rendered(true);
  EXPECT_EQ(page.compare(0, std::string(GetParam().title).size() + 3, GetParam().title + "(1)"), 0)
      << page;
}

TEST_P(ManPage, NamesEveryOptionOfTheHelp) {
  const ManPageCase& test_case = GetParam();
  if (test_case.program == nullptr)
    GTEST_SKIP() << "pageimg is not built (PAGE_TOOLS_PAGEIMG=OFF)";
  const std::string page = Rendered(false);
  std::string help;
  ExpectNamed(WholePage(page), HelpOptions(test_case.program, {"--help"}, &help), "the page");
  if (test_case.commands) {
    const std::vector<std::string> commands = CommandsListed(help);
    EXPECT_FALSE(commands.empty()) << help;
    for (const std::string& command : commands) {
      SCOPED_TRACE(command);
      const std::string section = SectionOf(page, command);
      EXPECT_NE(section, "") << "the page has no section " << command;
      std::string command_help;
      ExpectNamed(section, HelpOptions(test_case.program, {command, "--help"}, &command_help),
                  "the section " + command);
    }
  }
  if (test_case.server != nullptr) {
    SCOPED_TRACE(test_case.server);
    std::string server_help;
    ExpectNamed(SectionOf(page, test_case.server_command),
                HelpOptions(test_case.server, {"--help"}, &server_help),
                std::string("the section ") + test_case.server_command);
  }
}

#if PAGEIMG_BUILT
const char* const kPageimg = PAGEIMG_PATH;
const char* const kPageimgServe = PAGEIMG_SERVE_PATH;
#else
const char* const kPageimg = nullptr;
const char* const kPageimgServe = nullptr;
#endif

INSTANTIATE_TEST_SUITE_P(
    Pages, ManPage,
    ::testing::Values(ManPageCase{{"tool"}, TOOL_PATH, false, nullptr, ""},
                      ManPageCase{{"pagepak"}, PAGEPAK_PATH, false, nullptr, ""},
                      ManPageCase{{"pageimg"}, kPageimg, true, kPageimgServe, "serve"}),
    CaseTitle<ManPageCase>);

}  // namespace
