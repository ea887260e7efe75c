// pageimg list and the command line every command shares, run as built.
#include <stdio.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

// Images are listed as text and as JSON, and the results are compared with rows and offsets worked
// out here from the pages themselves. The images come from two writers of the example site or are
// built by hand, some with bytes that are hard to print or with a broken start. The later tables
// leave list behind and run many commands: one checks exit status, standard output and messages
// for wrong or help arguments, the other the exact text of a problem in JSON.
class PageimgListTest : public PageimgTest {};

// The text list prints for pages, as both writers lay them out.
std::string ExpectedRows(const std::vector<ImagePage>& pages) {
  // The blanks of this heading match the widths in the row format below. A column that changes
  // width has to change in both places.
  std::string text =
      "index  name                       size      offset  is_compressed  be_decompressed\n";
  // Offsets count from the start of the content, not of the file, so the first page is at 0
  // whatever the size of the header.
  size_t offset = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    // A row takes 83 characters with a name of up to 19, so 128 leave room. The widths are
    // minimums: a longer name would push the columns to the right, and snprintf would cut a row
    // that outgrew the buffer.
    char row[128];
    snprintf(row, sizeof row, "%5zu  %-19s  %10zu  %10zu  %13d  %15d\n", i, pages[i].name.c_str(),
             pages[i].content.size(), offset, pages[i].is_compressed, pages[i].be_decompressed);
    text += row;
    // A page takes one byte more than its size. Pages of 1 and 2 bytes stand at offsets 0 and 2,
    // and content_size is 5 because the last page counts its extra byte too.
    offset += pages[i].content.size() + 1;
  }
  // The header is a preamble of 41 bytes and 32 bytes for each entry: 73 for one page, 201 for the
  // five of the example site.
  return text + Counted(pages.size(), "entry", "entries") + ", header_size " +
         std::to_string(41 + 32 * pages.size()) + ", content_size " + std::to_string(offset) + "\n";
}

// An image of the example site, as one of its writers leaves it.
struct ExampleImageCase : TableCase {
  // Either one path, for an image in a single file, or two, for a header and its content kept
  // apart. They go behind the word list in this order.
  std::vector<std::string> files;  // IMAGE [BODY]
};

class ExampleImage : public PageimgListTest,
                     public ::testing::WithParamInterface<ExampleImageCase> {};

// Both writers are held to the same expected rows, so a listing must not show which of them made
// the image or whether it came in one file or two.
TEST_P(ExampleImage, IsListedAsTextAndJson) {
  MakeSiteImages("site");
  const std::vector<ImagePage> pages = ExampleSitePages();
  // A fixed number keeps the comparison from passing on an empty set of pages, for which the loop
  // below would check nothing.
  ASSERT_EQ(pages.size(), 5u);
  std::vector<std::string> args = {"list"};
  args.insert(args.end(), GetParam().files.begin(), GetParam().files.end());
  RunResult text = Pageimg(args, "site");
  EXPECT_EQ(text.exit_status, 0);
  EXPECT_EQ(text.output, ConsoleText(ExpectedRows(pages)));

  // The same arguments are used again with the option at the end, so text and JSON describe the
  // same files.
  args.push_back("--json");
  RunResult json = Pageimg(args, "site");
  EXPECT_EQ(json.exit_status, 0);
  nlohmann::json document = nlohmann::json::parse(json.output);
  // This stops the test before the loop indexes entries that are not there. A document without the
  // member gives null here, whose size is 0.
  ASSERT_EQ(document["entries"].size(), pages.size());
  size_t offset = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    const nlohmann::json& entry = document["entries"][i];
    EXPECT_EQ(entry["index"], i);
    EXPECT_EQ(entry["name"], pages[i].name);
    EXPECT_EQ(entry["size"], pages[i].content.size());
    EXPECT_EQ(entry["offset"], offset);
    EXPECT_EQ(entry["is_compressed"], 1);
    EXPECT_EQ(entry["be_decompressed"], 1);
    offset += pages[i].content.size() + 1;
  }
  EXPECT_EQ(document["header_size"], 41 + 32 * pages.size());
  EXPECT_EQ(document["content_size"], offset);
  // The member has to be an empty array when nothing is wrong, so that a reader can loop over it
  // without asking whether it exists.
  EXPECT_EQ(document["problems"], nlohmann::json::array());
}

INSTANTIATE_TEST_SUITE_P(PageimgList, ExampleImage,
                         ::testing::Values(ExampleImageCase{{"ToolsHpMerge"}, {"hp_merge"}},
                                           ExampleImageCase{
                                               {"PagepaksHeadAndBody"},
                                               {"pagepak_head.tmp", "pagepak_body.tmp"}}),
                         CaseTitle<ExampleImageCase>);

TEST_F(PageimgListTest, NamesThatAreNotUtf8AreEscapedByteForByteInJson) {
  // "café" once in UTF-8 and once in Latin-1, and a control byte.
  Write(
      "image",
      Image({{"caf\xC3\xA9.htm", "1", -1, 2}, {"caf\xE9.htm", "22", 0, 0}, {"a\x01z", "", 1, 1}}));
  RunResult json = Pageimg({"list", "image", "--json"});
  EXPECT_EQ(json.exit_status, 0);
  // The raw output is searched because parsing hides the difference: after it, the names of
  // entries 0 and 1 are equal.
  EXPECT_NE(json.output.find("\"name\": \"caf\xC3\xA9.htm\""), std::string::npos) << json.output;
  EXPECT_NE(json.output.find("\"name\": \"caf\\u00e9.htm\""), std::string::npos) << json.output;
  nlohmann::json document = nlohmann::json::parse(json.output);
  EXPECT_EQ(document["entries"][1]["name"], "caf\xC3\xA9.htm");  // U+00E9 as a parser reads it
  EXPECT_EQ(document["entries"][2]["name"], "a\x01z");
  // The flags are signed, so -1 has to come back as -1 and not as 65535.
  EXPECT_EQ(document["entries"][0]["is_compressed"], -1);

  RunResult text = Pageimg({"list", "image"});
  // In text the control byte is spelled as the four characters \x01, so it cannot disturb the
  // terminal. The blanks around the name are those of the row format.
  EXPECT_NE(text.output.find("    2  a\\x01z  "), std::string::npos) << text.output;
}

// A damaged start does not keep list from printing what it can read: the rows come first, the
// problem follows, and the exit status is 1.
TEST_F(PageimgListTest, ABrokenPreambleIsReportedBehindTheRowsAndFails) {
  std::string image = Image({{"a", "1"}});
  // One wrong byte spoils the signature and leaves the entry and its content as they were. The row
  // is therefore complete, with header_size 41 + 32 = 73 and content_size 1 + 1 = 2.
  image[0] = 'X';
  Write("image", image);
  RunResult run = Pageimg({"list", "image"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(
      run.output,
      ConsoleText(
          "index  name                       size      offset  is_compressed  be_decompressed\n"
          "    0  a                             1           0              1                1\n"
          "1 entry, header_size 73, content_size 2\n"
          "image: signature is not \"QZT Semiconductor Co., Ltd.\"\n"));

  // Three bytes are too few for any entry, so the entries are empty and the problem belongs to the
  // file as a whole, with a null entry.
  Write("short", "QZT");
  run = Pageimg({"list", "short", "--json"});
  EXPECT_EQ(run.exit_status, 1);
  nlohmann::json document = nlohmann::json::parse(run.output);
  EXPECT_EQ(document["entries"], nlohmann::json::array());
  ASSERT_EQ(document["problems"].size(), 1u);
  EXPECT_EQ(document["problems"][0]["message"], "3 bytes, shorter than the 41-byte preamble");
  EXPECT_EQ(document["problems"][0]["entry"], nullptr);
}

// The commands of this build, as an unknown command lists them.
std::string CommandNames() {
  // The Windows build has no links, compress and serve: gumbo and libdeflate
  // have no MinGW-w64 package, and serve is POSIX code.
  return RunsWindowsBuilds()
             ? "list, verify, size, diff, extract, lint, deps, ref, stage"
             : "list, verify, size, diff, extract, lint, links, deps, ref, compress, stage, serve";
}

struct UsageCase : TableCase {
  std::vector<std::string> args;
  int exit_status;
  const char* on_stdout;  // NULL: anything, as long as it holds "Usage:"
  // All that is printed when the run prints nothing on standard output: a
  // function, since the commands a build has are known only as it runs; NULL:
  // anything, as long as it is not empty.
  std::string (*message)();
};

// The misspelt word has to be the one in the row that uses this function. It is quoted in the
// message, so the two change together.
std::string UnknownCommandMessage() {
  return "pageimg: unknown command 'lsit'; the commands are: " + CommandNames() + "\n";
}

std::string UnknownOptionMessage() {
  return "pageimg: unknown command '--nosuch'; the commands are: " + CommandNames() + "\n";
}

// The words behind the colon are the system's own text for a path that does not exist; the next
// function has the one for a path that is no directory.
std::string RefMissingDirMessage() {
  return "pageimg: cannot open directory missing: No such file or directory\n";
}

std::string RefDirIsAFileMessage() {
  return "pageimg: cannot open directory image: Not a directory\n";
}

class CommandLine : public PageimgListTest, public ::testing::WithParamInterface<UsageCase> {};

// Output is looked at twice because the two runs capture different things: first standard output
// by itself, then, for a failing case, the message as well.
TEST_P(CommandLine, ExitsAsAUsageErrorWithNothingOnStdoutOrAsHelpAsks) {
  const UsageCase& test_case = GetParam();
  // A valid image without pages is there for each case, so a row that names it is refused for its
  // other arguments and not for a missing file. The row RefDirIsAFile uses it as a path that is no
  // directory.
  Write("image", Image({}));
  RunResult run = PageimgStdout(test_case.args);
  EXPECT_EQ(run.exit_status, test_case.exit_status);
  if (test_case.on_stdout != NULL) {
    EXPECT_EQ(run.output, ConsoleText(test_case.on_stdout));
  } else {
    EXPECT_NE(run.output.find("Usage:"), std::string::npos) << run.output;
  }
  if (test_case.exit_status != 0) {
    // The first run has shown whether standard output is empty, so what this run captures for such
    // a case is the message on standard error.
    const std::string message = Pageimg(test_case.args).output;
    EXPECT_NE(message, "") << "no message on standard error";
    if (test_case.message != NULL) {
      EXPECT_EQ(message, ConsoleText(test_case.message()));
    }
  }
}

// Exit status 2 marks arguments that cannot be used, such as a missing file, two options that
// exclude each other or a budget of 64K. It differs from the 1 that list gives for an image it
// could open but found broken. The version text joins string literals, so PAGE_TOOLS_VERSION has
// to be one itself.
INSTANTIATE_TEST_SUITE_P(
    Pageimg, CommandLine,
    ::testing::ValuesIn(std::vector<UsageCase>{
        {{"NoCommand"}, {}, 2, "", NULL},
        {{"UnknownCommand"}, {"nosuch"}, 2, "", NULL},
        // A command misspelt is named, with the commands there are, instead
        // of a word CLI11 takes for an extra argument.
        {{"MisspeltCommandIsNamed"}, {"lsit", "hp_merge"}, 2, "", UnknownCommandMessage},
        {{"UnknownOptionBeforeTheCommandIsNamed"},
         {"--nosuch", "list", "image"},
         2,
         "",
         UnknownOptionMessage},
        {{"ListWithoutImage"}, {"list"}, 2, "", NULL},
        {{"UnknownOption"}, {"list", "image", "--nosuch"}, 2, "", NULL},
        {{"MissingImage"}, {"list", "missing"}, 2, "", NULL},
        {{"MissingBody"}, {"list", "image", "missing"}, 2, "", NULL},
        {{"ImageIsADirectory"}, {"list", "."}, 2, "", NULL},
        {{"VerifyListAndDir"}, {"verify", "image", "--list", "a", "--dir", "b"}, 2, "", NULL},
        {{"VerifyMissingList"}, {"verify", "image", "--list", "missing.ref"}, 2, "", NULL},
        {{"VerifyMissingDir"}, {"verify", "image", "--dir", "missing"}, 2, "", NULL},
        {{"SizeWithoutImage"}, {"size"}, 2, "", NULL},
        {{"SizeByWhatItHasNot"}, {"size", "image", "--by", "color"}, 2, "", NULL},
        {{"SizeBudgetNotANumber"}, {"size", "image", "--budget", "64K"}, 2, "", NULL},
        {{"DiffOfOneImage"}, {"diff", "image"}, 2, "", NULL},
        {{"ExtractMissingImage"}, {"extract", "missing"}, 2, "", NULL},
        {{"LintMissingList"}, {"lint", "missing.ref"}, 2, "", NULL},
        {{"DepsMissingList"}, {"deps", "missing.ref"}, 2, "", NULL},
        {{"RefWithoutDir"}, {"ref"}, 2, "", NULL},
        {{"RefMissingDir"}, {"ref", "missing"}, 2, "", RefMissingDirMessage},
        {{"RefDirIsAFile"}, {"ref", "image"}, 2, "", RefDirIsAFileMessage},
        {{"Version"}, {"--version"}, 0, "pageimg " PAGE_TOOLS_VERSION "\n", NULL},
        {{"Help"}, {"--help"}, 0, NULL, NULL},
        {{"ListHelp"}, {"list", "--help"}, 0, NULL, NULL},
        {{"VerifyHelp"}, {"verify", "--help"}, 0, NULL, NULL},
        {{"SizeHelp"}, {"size", "--help"}, 0, NULL, NULL},
        {{"DiffHelp"}, {"diff", "--help"}, 0, NULL, NULL},
        {{"ExtractHelp"}, {"extract", "--help"}, 0, NULL, NULL},
        {{"LintHelp"}, {"lint", "--help"}, 0, NULL, NULL},
        {{"DepsHelp"}, {"deps", "--help"}, 0, NULL, NULL},
        {{"RefHelp"}, {"ref", "--help"}, 0, NULL, NULL},
    }),
    CaseTitle<UsageCase>);

// A problem in every command's JSON: one object of the same keys in the same
// order, on a line of its own in the document's array.
struct ProblemShapeCase : TableCase {
  // Made in this order in the test's directory before the command runs; the arguments name them
  // without a path.
  std::vector<DirEntry> files;
  std::vector<std::string> args;
  const char* array;    // the member that holds the problems
  std::string problem;  // the line of the one problem, as printed
  // Follows the severity: the row whose problem is a warning expects 0, those with an error expect
  // 1.
  int exit_status;
  bool needs_compress;
};

class JsonProblem : public PageimgListTest,
                    public ::testing::WithParamInterface<ProblemShapeCase> {};

TEST_P(JsonProblem, HasTheOneShapeOfEveryCommand) {
  const ProblemShapeCase& test_case = GetParam();
  // The skip leaves the test before any file is made. It is decided as the test runs, since the
  // table is the same for both kinds of build.
  if (test_case.needs_compress && RunsWindowsBuilds())
    GTEST_SKIP() << "the Windows build has no compress: libdeflate has no MinGW-w64 package";
  for (const DirEntry& entry : test_case.files)
    ASSERT_TRUE(MakeEntry(dir_, entry));
  RunResult run = PageimgStdout(test_case.args);
  EXPECT_EQ(run.exit_status, test_case.exit_status);
  // The text spans the whole array, from its opening bracket to its closing one, so a second
  // problem would break the match. It also fixes the layout: four blanks before the object and two
  // before the bracket.
  const std::string problems =
      "\"" + std::string(test_case.array) + "\": [\n    " + test_case.problem + "\n  ]";
  // A search is used and not a full comparison because the other members of the document differ
  // from command to command.
  EXPECT_NE(run.output.find(ConsoleText(problems)), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Pageimg, JsonProblem,
    ::testing::ValuesIn(std::vector<ProblemShapeCase>{
        {{"ListOfAShortImage"},
         {{"short", "QZT"}},
         {"list", "short", "--json"},
         "problems",
         "{\"severity\": \"error\", \"file\": \"short\", \"entry\": null, \"name\": null, "
         "\"line\": null, \"column\": null, \"message\": \"3 bytes, shorter than the 41-byte "
         "preamble\"}",
         1,
         false},
        {{"VerifyOfAnEntry"},
         {{"image", Image({{"a.htm", "1", 0, 0}, {"a.htm", "2", 0, 0}})}},
         {"verify", "image", "--json"},
         "problems",
         "{\"severity\": \"warning\", \"file\": \"image\", \"entry\": 1, \"name\": "
         "\"a.htm\", \"line\": null, \"column\": null, \"message\": \"entry 0 has the same "
         "name\"}",
         0,
         false},
        {{"LintOfARecord"},
         {{"l.ref", "a.htm gone 1 1 a.c a_htm\n"}},
         {"lint", "l.ref", "--json"},
         "diagnostics",
         "{\"severity\": \"error\", \"file\": \"l.ref\", \"entry\": null, \"name\": null, "
         "\"line\": 1, \"column\": 7, \"message\": \"source 'gone' does not exist\"}",
         1,
         false},
        {{"CompressOfAPage"},
         {{"a.htm", "page a"}, {"a.htm.gz", "a page too"}},
         {"compress", "a.htm", "a.htm.gz", "--json"},
         "problems",
         "{\"severity\": \"error\", \"file\": \"a.htm\", \"entry\": null, \"name\": null, "
         "\"line\": null, \"column\": null, \"message\": \"not compressed: its copy a.htm.gz "
         "is a page of this run\"}",
         1,
         true},
    }),
    CaseTitle<ProblemShapeCase>);

}  // namespace
