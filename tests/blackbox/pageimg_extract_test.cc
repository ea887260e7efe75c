// pageimg extract, run as built: the files and pages.ref it writes, the round
// trip through tool back to the same image, byte for byte, and what it does
// with a target directory that holds files, links and directories already:
// nothing there is written through or overwritten without --force, and a
// failed run leaves what was there and removes what it made.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

typedef std::map<std::string, std::string> Tree;

class PageimgExtractTest : public PageimgTest {
 protected:
  // Extracts the image files into "out", expecting exit status 0, and returns
  // what the run printed.
  std::string Extract(const std::vector<std::string>& image_files,
                      const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"extract"};
    args.insert(args.end(), image_files.begin(), image_files.end());
    args.insert(args.end(), {"-C", "out"});
    args.insert(args.end(), options.begin(), options.end());
    RunResult extract = Pageimg(args);
    EXPECT_EQ(extract.exit_status, 0) << extract.output;
    return extract.output;
  }

  // Runs tool over pages.ref in "out", expects its hp_merge to be image, and
  // the firmware to build with the C files and hp_file.h it wrote there: the
  // names extract chose are names the compilers take.
  void ExpectToolRebuilds(const std::string& image) {
    RunResult tool = Tool({"pages.ref"}, "out");
    EXPECT_EQ(tool.exit_status, 0);
    EXPECT_EQ(tool.output.find("<ERROR>"), std::string::npos) << tool.output;
    EXPECT_TRUE(Read("out/hp_merge") == image) << "hp_merge differs from the image";
    ExpectFirmwareDriverBuilds(Path("out"), image.size());
  }
};

TEST_F(PageimgExtractTest, TheExampleFromBothWritersRoundTripsThroughTool) {
  MakeSiteImages("site");
  // A second copy of one page: two entries of one name.
  Write("site/index.html.br", "brotli bytes");
  ASSERT_EQ(Pagepak("site").exit_status, 0);
  Extract({"site/hp_merge"});
  EXPECT_EQ(Read("out/pages.ref"),
            "index.html index.html 1 1 index_html.c index_html\n"
            "logo.png logo.png 1 1 logo_png.c logo_png\n"
            "setup.htm setup.htm 1 1 setup_htm.c setup_htm\n"
            "status.js status.js 1 1 status_js.c status_js\n"
            "style.css style.css 1 1 style_css.c style_css\n");
  EXPECT_EQ(Read("out/style.css"), Read("site/style.css.gz"));
  ExpectToolRebuilds(Read("site/hp_merge"));

  ASSERT_TRUE(RemoveTree(Path("out")));
  Extract({"site/pagepak_head.tmp", "site/pagepak_body.tmp"});
  EXPECT_EQ(Read("out/index.html"), "brotli bytes");
  EXPECT_EQ(Read("out/index-2.html"), Read("site/index.html.gz"));
  ExpectToolRebuilds(Read("site/pagepak_head.tmp") + Read("site/pagepak_body.tmp"));
}

// An image of pages as files and records: every file extract writes, with
// pages.ref, as it is written, and tool's image from it the same.
struct RoundTripCase : TableCase {
  std::vector<ImagePage> pages;
  std::string list;           // pages.ref as written
  Tree files = {};            // every other file, by path below out; none: each
                              // page's file named as its entry
  std::string warnings = "";  // printed before the closing line
  // Where a Windows build's file lies on the disk, for a path that is not
  // NameOnDisk's: a directory of another letter case is the same directory.
  std::map<std::string, std::string> on_windows = {};
};

class RoundTrip : public PageimgExtractTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTrip, WritesEveryFileAndAListToolRebuildsTheImageFrom) {
  const RoundTripCase& test_case = GetParam();
  const std::string image = Image(test_case.pages);
  Write("image", image);
  EXPECT_EQ(Extract({"image"}),
            ConsoleText(test_case.warnings + "image: " + std::to_string(test_case.pages.size()) +
                        " files and pages.ref written into out\n"));
  Tree files = test_case.files;
  for (const ImagePage& page : test_case.pages) {
    if (test_case.files.empty())
      files[page.name] = page.content;
  }
  Tree expected;
  for (const auto& file : files) {
    const auto moved = test_case.on_windows.find(file.first);
    const std::string on_disk =
        moved == test_case.on_windows.end() ? NameOnDisk(file.first) : moved->second;
    expected[RunsWindowsBuilds() ? on_disk : file.first] = file.second;
  }
  expected["pages.ref"] = test_case.list;
  EXPECT_EQ(ReadTree(Path("out")), expected);
  ExpectToolRebuilds(image);
}

INSTANTIATE_TEST_SUITE_P(
    PageimgExtract, RoundTrip,
    ::testing::ValuesIn(std::vector<RoundTripCase>{
        {{"NamesStayUniqueAndClearOfTheListAndToolsOwnFiles"},
         {{"hp_merge", "a", 0, 0},
          {"pages.ref", "b", 1, 0},
          {"PAGES.REF", "c", -1, 7},
          {"index.html", "d", 1, 1},
          {"index.html", "e", 1, 1},
          {"index_html.c", "f", 1, 1},
          {"index-html", "g", 2, 3},
          {"int", "h", 1, 1},
          {"404.htm", "i", 1, 1},
          {"a_rather_long_name.", "j", 1, 1},
          {"a_rather_long_name!", "k", 1, 1},
          {"HTTPS_FileIndex", "l", 1, 1},
          {"tmp_con", "", 1, 1},
          {"<?>", "m", 1, 1}},
         "hp_merge hp_merge-2 0 0 hp_merge.c hp_merge\n"
         "pages.ref pages-2.ref 1 0 pages_ref.c pages_ref\n"
         "PAGES.REF PAGES-3.REF -1 7 PAGES_REF_2.c PAGES_REF_2\n"
         "index.html index.html 1 1 index_html_2.c index_html\n"
         "index.html index-2.html 1 1 index_html_2_2.c index_html_2\n"
         "index_html.c index_html.c 1 1 index_html_c.c index_html_c\n"
         "index-html index-html 2 3 index_html_3.c index_html_3\n"
         "int int 1 1 page_int.c page_int\n"
         "404.htm 404.htm 1 1 page_404_htm.c page_404_htm\n"
         "a_rather_long_name. a_rather_long_name. 1 1 a_rather_long_nam.c a_rather_long_name_\n"
         "a_rather_long_name! a_rather_long_name! 1 1 a_rather_long_n_2.c a_rather_long_name__2\n"
         "HTTPS_FileIndex HTTPS_FileIndex 1 1 HTTPS_FileIndex_2.c HTTPS_FileIndex_2\n"
         "tmp_con tmp_con-2 1 1 tmp_con.c tmp_con\n"
         "<?> ___ 1 1 page____.c page____\n",
         {{"hp_merge-2", "a"},
          {"pages-2.ref", "b"},
          {"PAGES-3.REF", "c"},
          {"index.html", "d"},
          {"index-2.html", "e"},
          {"index_html.c", "f"},
          {"index-html", "g"},
          {"int", "h"},
          {"404.htm", "i"},
          {"a_rather_long_name.", "j"},
          {"a_rather_long_name!", "k"},
          {"HTTPS_FileIndex", "l"},
          {"tmp_con-2", ""},
          {"___", "m"}},
         "image: entry 4 (index.html): warning: entry 3 has the same name\n"},
        // Each part of a path is kept, and its directories made; a file that a
        // directory of a path names, letter case aside, is numbered instead,
        // and so is a directory that would take the name of pages.ref or of
        // one of tool's own files.
        {{"PathsAreKept"},
         {{"css", "file named css"},
          {"css/site.css", "site"},
          {"CSS/Site.css", "upper"},
          {"img/icons/a<b.png", "blank"},
          {"img/x.y/z", "z"},
          {"hp_merge/a", "in hp_merge"},
          {"Pages.Ref/b", "in pages.ref"}},
         "css css-2 1 1 css.c css\n"
         "css/site.css css/site.css 1 1 css_site_css.c css_site_css\n"
         "CSS/Site.css CSS/Site-2.css 1 1 CSS_Site_css_2.c CSS_Site_css_2\n"
         "img/icons/a<b.png img/icons/a_b.png 1 1 img_icons_a_b_png.c img_icons_a_b_png\n"
         "img/x.y/z img/x.y/z 1 1 img_x_y_z.c img_x_y_z\n"
         "hp_merge/a hp_merge-2/a 1 1 hp_merge_a.c hp_merge_a\n"
         "Pages.Ref/b Pages-2.Ref/b 1 1 Pages_Ref_b.c Pages_Ref_b\n",
         {{"css-2", "file named css"},
          {"css/site.css", "site"},
          {"CSS/Site-2.css", "upper"},
          {"img/icons/a_b.png", "blank"},
          {"img/x.y/z", "z"},
          {"hp_merge-2/a", "in hp_merge"},
          {"Pages-2.Ref/b", "in pages.ref"}},
         "",
         {{"CSS/Site-2.css", "css/Site-2.css"}}},
        // An array's length macro is its name upper-cased and _LEN: no array
        // may take another's macro, nor the names hp_file.h uses.
        {{"ArraysAndLengthMacrosStayApart"},
         {{"a", "1"}, {"A_LEN", "2"}, {"b_LEN", "3"}, {"B", "4"}, {"NULL", "5"}},
         "a a 1 1 a.c a\n"
         "A_LEN A_LEN 1 1 A_LEN_2.c A_LEN_2\n"
         "b_LEN b_LEN 1 1 b_LEN.c b_LEN\n"
         "B B 1 1 B_2.c B_2\n"
         "NULL NULL 1 1 NULL_2.c NULL_2\n"},
        // Bytes no identifier holds, and words the compilers keep for
        // themselves, with their leading '_' too.
        {{"NamesTheCompilersWouldNotTake"},
         {{"\xff\xfe.html", "1"},
          {"far", "2"},
          {"asm", "3"},
          {"huge.htm", "4"},
          {"interrupt", "5"},
          {"pascal", "6"},
          {"cdecl", "7"},
          {"__near", "8"}},
         "\xff\xfe.html \xff\xfe.html 1 1 page____html.c page____html\n"
         "far far 1 1 page_far.c page_far\n"
         "asm asm 1 1 page_asm.c page_asm\n"
         "huge.htm huge.htm 1 1 huge_htm.c huge_htm\n"
         "interrupt interrupt 1 1 page_interrupt.c page_interrupt\n"
         "pascal pascal 1 1 page_pascal.c page_pascal\n"
         "cdecl cdecl 1 1 page_cdecl.c page_cdecl\n"
         "__near __near 1 1 page___near.c page___near\n"},
        // pageimg deps would refuse these files' names: each is a warning.
        {{"NamesADependencyFileCannotCarry"},
         {{"a;b.htm", "1"}, {"~home.htm", "2"}, {"c$d.htm", "3"}, {".PHONY", "4"}},
         "a;b.htm a;b.htm 1 1 a_b_htm.c a_b_htm\n"
         "~home.htm ~home.htm 1 1 page__home_htm.c page__home_htm\n"
         "c$d.htm c$d.htm 1 1 c_d_htm.c c_d_htm\n"
         ".PHONY .PHONY 1 1 page__PHONY.c page__PHONY\n",
         {},
         "image: entry 0 (a;b.htm): warning: a;b.htm: a dependency file cannot carry ';'\n"
         "image: entry 1 (~home.htm): warning: ~home.htm: Make reads a leading '~' as a home "
         "directory\n"
         "image: entry 3 (.PHONY): warning: .PHONY: Make reserves the names of a '.' and "
         "capitals for its special targets\n"},
        // A page larger than a far array holds, or whose name would break its
        // string in hp_file.h or the banner of its C file, is a page of the
        // image only: "-" for its C file and its array.
        {{"PagesOfTheImageOnly"},
         {{"big.bin", std::string(65536, 'b')},
          {"largest.bin", std::string(65535, 'l')},
          {"a\"b", "quote"},
          {"a*/b", "comment end"},
          {"a\x01"
           "b",
           "control byte"},
          {"a\x7f", "delete"}},
         "big.bin big.bin 1 1 - -\n"
         "largest.bin largest.bin 1 1 largest_bin.c largest_bin\n"
         "a\"b a_b 1 1 - -\n"
         "a*/b a_/b 1 1 - -\n"
         "a\x01"
         "b a_b-2 1 1 - -\n"
         "a\x7f a_-2 1 1 - -\n",
         {{"big.bin", std::string(65536, 'b')},
          {"largest.bin", std::string(65535, 'l')},
          {"a_b", "quote"},
          {"a_/b", "comment end"},
          {"a_b-2", "control byte"},
          {"a_-2", "delete"}}},
    }),
    CaseTitle<RoundTripCase>);

// Windows drops a trailing dot from a name it opens, so there "page." is the
// file "page" and the entry "page" needs a name of its own; on POSIX both
// names are files of their own.
TEST_F(PageimgExtractTest, NamesThatWindowsOpensAsOneStayApartThere) {
  const std::string image = Image({{"page.", "first"}, {"page", "second"}, {"css./a", "third"}});
  Write("image", image);
  Extract({"image"});
  const std::string second_file = RunsWindowsBuilds() ? "page-2" : "page";
  EXPECT_EQ(Read("out/pages.ref"),
            "page. page. 1 1 page_.c page_\n"
            "page " +
                second_file + " 1 1 page.c page\n" + "css./a css./a 1 1 css__a.c css__a\n");
  EXPECT_EQ(Read("out/" + NameOnDisk("page.")), "first");
  EXPECT_EQ(Read("out/" + second_file), "second");
  EXPECT_EQ(Read("out/" + NameOnDisk("css.") + "/a"), "third");
  ExpectToolRebuilds(image);
}

struct UnsafeNameCase : TableCase {
  std::string name;
  std::string why;
};

class UnsafeName : public PageimgExtractTest,
                   public ::testing::WithParamInterface<UnsafeNameCase> {};

TEST_P(UnsafeName, FailsTheWholeExtractBeforeAnythingIsWritten) {
  const UnsafeNameCase& test_case = GetParam();
  Write("image", Image({{"fine.htm", "x"}, {test_case.name, "y"}, {"../after", "z"}}));
  RunResult run = Pageimg({"extract", "image", "-C", "out"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output,
            ConsoleText("image: entry 1 (" + test_case.name + "): unsafe name: " + test_case.why +
                        "\nimage: stopped after 1 error\nimage: nothing extracted\n"));
  EXPECT_FALSE(PathExists(Path("out")));
}

// A path is kept, so '/' separates its parts; each part is checked.  Only the
// first unsafe name is reported: the whole extract stops there.
INSTANTIATE_TEST_SUITE_P(
    PageimgExtract, UnsafeName,
    ::testing::ValuesIn(std::vector<UnsafeNameCase>{
        {{"UpAndOut"},
         "../up.htm",
         "a part of its path names a directory (\".\", \"..\" or dots alone)"},
        {{"DotDotInside"},
         "a/../../b",
         "a part of its path names a directory (\".\", \"..\" or dots alone)"},
        {{"DotPart"},
         "a/./b",
         "a part of its path names a directory (\".\", \"..\" or dots alone)"},
        {{"DotDot"}, "..", "a part of its path names a directory (\".\", \"..\" or dots alone)"},
        {{"LeadingSlash"},
         "/etc/passwd",
         "a part of its path is empty (a '/' at its start or end, or two in a row)"},
        {{"TrailingSlash"},
         "css/",
         "a part of its path is empty (a '/' at its start or end, or two in a row)"},
        {{"DoubledSlash"},
         "css//a",
         "a part of its path is empty (a '/' at its start or end, or two in a row)"},
        {{"Backslash"}, "a\\b.htm", "it holds a backslash, a path separator on Windows"},
        {{"DriveColon"}, "C:page.htm", "it holds a drive or stream colon"},
        {{"DeviceCon"}, "CON", "a part of its path is a device name"},
        {{"DeviceNulWithAnExtension"}, "nul.txt", "a part of its path is a device name"},
        {{"DeviceLpt1WithABlank"}, "Lpt1 .htm", "a part of its path is a device name"},
        {{"DeviceAsADirectory"}, "aux/a.htm", "a part of its path is a device name"},
    }),
    CaseTitle<UnsafeNameCase>);

// What out already holds when an image of a.html and b.htm (and, with a
// path, css/site.css) is extracted into it, beside outside/ (holding victim)
// where links lead.
struct TargetCase : TableCase {
  std::vector<DirEntry> planted;  // in out
  bool sees_file_links;           // the outcome needs links to files seen as links
  bool with_path;
  bool force;
  int exit_status;
  std::string console;
  Tree out_after;              // every regular file below out (ReadTree follows no link)
  std::string target = "out";  // extract's -C
};

class TargetDirectory : public PageimgExtractTest,
                        public ::testing::WithParamInterface<TargetCase> {};

const char kTargetVictim[] = "outside's own";
const ImagePage kTargetA = {"a.html", "new a"};
const ImagePage kTargetB = {"b.htm", "new b"};
const ImagePage kTargetCss = {"css/site.css", "new css"};
const char kTargetListA[] = "a.html a.html 1 1 a_html.c a_html\n";
const char kTargetListB[] = "b.htm b.htm 1 1 b_htm.c b_htm\n";
const char kTargetListCss[] = "css/site.css css/site.css 1 1 css_site_css.c css_site_css\n";

TEST_P(TargetDirectory, NothingIsWrittenThroughALinkNorOverwrittenUnlessForced) {
  const TargetCase& test_case = GetParam();
  std::string why = WhyCannotRun(RunOptions(), test_case.planted);
  if (why.empty() && test_case.sees_file_links)
    why = WhyCannotSeeFileLinks();
  if (!why.empty())
    GTEST_SKIP() << why;
  Write("image", Image(test_case.with_path ? std::vector<ImagePage>{kTargetA, kTargetCss, kTargetB}
                                           : std::vector<ImagePage>{kTargetA, kTargetB}));
  WriteIn("outside", "victim", kTargetVictim);
  ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
  for (const DirEntry& entry : test_case.planted)
    ASSERT_TRUE(MakeEntry(Path("out"), entry));
  std::vector<std::string> args = {"extract", "image", "-C", test_case.target};
  if (test_case.force)
    args.push_back("--force");
  RunResult run = Pageimg(args);
  EXPECT_EQ(run.exit_status, test_case.exit_status);
  EXPECT_EQ(run.output, ConsoleText(test_case.console));
  EXPECT_EQ(ReadTree(Path("outside")), (Tree{{"victim", kTargetVictim}}));
  EXPECT_EQ(ReadTree(Path("out")), test_case.out_after);
  if (test_case.exit_status == 0)
    return;
  for (const DirEntry& entry : test_case.planted)
    EXPECT_TRUE(IsOfKind(Path("out/" + entry.name), entry.kind)) << entry.name;
}

const char kNothingExtracted[] = "image: nothing extracted\n";

const char kFlatWritten[] = "image: 2 files and pages.ref written into out\n";
const char kWithPathWritten[] = "image: 3 files and pages.ref written into out\n";

std::string Refused(const std::string& path, const std::string& why) {
  return path + ": " + why + "\n" + kNothingExtracted;
}

const char kLinkExists[] =
    "exists already as a symbolic link (--force replaces the link, never what it points to)";
// How every C file tool writes begins.
const std::string kToolsCFile = "/" + std::string(78, '*') + "/\n/* Module Name: b_htm.c";

const char kDirectoryLink[] = "is a symbolic link, and extract writes nothing through a link";

INSTANTIATE_TEST_SUITE_P(
    PageimgExtract, TargetDirectory,
    ::testing::ValuesIn(std::vector<TargetCase>{
        {{"LinkToAFileOutsideIsKept"},
         {{"a.html", "../outside/victim", kSymbolicLink}},
         true,
         false,
         false,
         1,
         Refused("out/a.html", kLinkExists),
         {}},
        // The planted link leads where nothing is yet: nothing may be made there.
        {{"LinkToNothingOutsideIsKept"},
         {{"b.htm", "../outside/made_through_a_link", kSymbolicLink}},
         true,
         false,
         false,
         1,
         Refused("out/b.htm", kLinkExists),
         {}},
        // Once "cannot be made: something else took its name meanwhile".
        {{"TargetThatIsALinkToNothingIsRefused"},
         {{"dangling", "../outside/made_through_a_link", kSymbolicLink}},
         true,
         false,
         true,
         1,
         Refused("out/dangling", "is a symbolic link to nothing"),
         {},
         "out/dangling"},
        {{"LinkItselfReplacedWithForce"},
         {{"a.html", "../outside/victim", kSymbolicLink},
          {"b.htm", "../outside/made_through_a_link", kSymbolicLink}},
         false,
         false,
         true,
         0,
         kFlatWritten,
         {{"a.html", "new a"},
          {"b.htm", "new b"},
          {"pages.ref", std::string(kTargetListA) + kTargetListB}}},
        {{"ListAtALinkIsKept"},
         {{"pages.ref", "../outside/victim", kSymbolicLink}},
         true,
         false,
         false,
         1,
         Refused("out/pages.ref", kLinkExists),
         {}},
        {{"LinkToADirectoryOutsideIsRefused"},
         {{"css", "../outside", kSymbolicLink}},
         false,
         true,
         false,
         1,
         Refused("out/css", kDirectoryLink),
         {}},
        {{"LinkToADirectoryOutsideIsRefusedEvenWithForce"},
         {{"css", "../outside", kSymbolicLink}},
         false,
         true,
         true,
         1,
         Refused("out/css", kDirectoryLink),
         {}},
        {{"FileWhereADirectoryGoesIsRefused"},
         {{"css", "a file"}},
         false,
         true,
         true,
         1,
         Refused("out/css", "exists already and is not a directory"),
         {{"css", "a file"}}},
        {{"FilesKeptUnlessForced"},
         {{"b.htm", "old b"}, {"pages.ref", "old list"}},
         false,
         false,
         false,
         1,
         std::string("out/pages.ref: exists already (--force overwrites it)\n"
                     "out/b.htm: exists already (--force overwrites it)\n") +
             kNothingExtracted,
         {{"b.htm", "old b"}, {"pages.ref", "old list"}}},
        {{"FilesOverwrittenWithForce"},
         {{"b.htm", "old b"}, {"css", "", kDirectory}, {"css/site.css", "old css"}},
         false,
         true,
         true,
         0,
         kWithPathWritten,
         {{"a.html", "new a"},
          {"css/site.css", "new css"},
          {"b.htm", "new b"},
          {"pages.ref", std::string(kTargetListA) + kTargetListCss + kTargetListB}}},
        {{"DirectoryAtAFileNameIsRefusedEvenWithForce"},
         {{"a.html", "", kDirectory}},
         false,
         false,
         true,
         1,
         Refused("out/a.html", "is a directory, which extract does not replace"),
         {}},
        {{"NamedPipeAtAFileNameIsRefusedEvenWithForce"},
         {{"b.htm", "", kNamedPipe}},
         false,
         false,
         true,
         1,
         Refused("out/b.htm", "is not a regular file, which extract does not replace"),
         {}},
        // A C file pages.ref names is one tool's run replaces: never a file
        // of the user's, but one tool wrote keeps its name, so that a second
        // extract names its C files as the first did.
        {{"CFileNamesPassTheUsersFilesButNotToolsOwn"},
         {{"a_html.c", "my own code"}, {"b_htm.c", kToolsCFile}},
         false,
         false,
         false,
         0,
         kFlatWritten,
         {{"a.html", "new a"},
          {"a_html.c", "my own code"},
          {"b.htm", "new b"},
          {"b_htm.c", kToolsCFile},
          {"pages.ref", "a.html a.html 1 1 a_html_2.c a_html\n" + std::string(kTargetListB)}}},
    }),
    CaseTitle<TargetCase>);

// Not even --force writes over the image itself: its name is taken, like
// pages.ref and tool's own files, and the list cannot be written over it.
TEST_F(PageimgExtractTest, TheImageItselfIsNeverWritten) {
  const std::string image = Image({{"image", "x"}});
  WriteIn("out", "image", image);
  RunResult run = Pageimg({"extract", "image", "--force"}, "out");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(Read("out/image-2"), "x");
  EXPECT_EQ(Read("out/image"), image);

  Write("pages.ref", image);
  run = Pageimg({"extract", "pages.ref", "-C", ".", "--force"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output,
            ConsoleText("pages.ref: is the image being extracted\npages.ref: nothing extracted\n"));
  EXPECT_EQ(Read("pages.ref"), image);
}

// A write that fails (a full disk, here its file size limit) leaves every
// file as it was, and removes the temporaries and the directories the run
// made, out itself among them when it made it.
struct FailedWriteCase : TableCase {
  Tree before;  // below out
  bool out_missing;
  bool with_path;  // css/deep/b.htm among the pages, written before the failure
};

class FailedWrite : public PageimgExtractTest,
                    public ::testing::WithParamInterface<FailedWriteCase> {};

TEST_P(FailedWrite, LeavesWhatWasThereAndRemovesWhatItMade) {
  const FailedWriteCase& test_case = GetParam();
  RunOptions options;
  options.file_size_limit = 1000;
  if (std::string why = WhyCannotRun(options); !why.empty())
    GTEST_SKIP() << why;
  std::vector<ImagePage> pages = {{"a.htm", "small"}, {"c.htm", std::string(2000, 'c')}};
  if (test_case.with_path)
    pages.insert(pages.begin() + 1, {"css/deep/b.htm", std::string(999, 'b')});
  Write("image", Image(pages));
  if (!test_case.out_missing)
    WriteTree(Path("out"), test_case.before);
  RunResult run = Pageimg({"extract", "image", "-C", "out", "--force"}, "", options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, ConsoleText("out/c.htm: cannot be written: File too large\n"
                                    "image: extract stopped; no file written\n"));
  if (test_case.out_missing) {
    EXPECT_FALSE(PathExists(Path("out")));
  } else {
    EXPECT_EQ(ReadTree(Path("out")), test_case.before);
    EXPECT_FALSE(PathExists(Path("out/css")));
  }
}

INSTANTIATE_TEST_SUITE_P(PageimgExtract, FailedWrite,
                         ::testing::ValuesIn(std::vector<FailedWriteCase>{
                             {{"OldFilesStay"},
                              {{"a.htm", "old a"}, {"c.htm", "old c"}, {"keep", "keep"}},
                              false,
                              false},
                             {{"MadeDirectoriesGo"}, {{"a.htm", "old a"}}, false, true},
                             {{"MadeTargetGoes"}, {}, true, true},
                         }),
                         CaseTitle<FailedWriteCase>);

// Killed at the file size limit, as a shell's ulimit -f kills, the run leaves
// its temporaries and the old files as they were; the next run removes them
// and writes every file.
TEST_F(PageimgExtractTest, AKilledRunsTemporariesGoWithTheNextRun) {
  RunOptions options;
  options.file_size_limit = 1000;
  options.killed_past_file_size_limit = true;
  if (std::string why = WhyCannotRun(options); !why.empty())
    GTEST_SKIP() << why;
  const std::string image = Image({{"a.htm", "new a"}, {"c.htm", std::string(2000, 'c')}});
  Write("image", image);
  WriteIn("out", "a.htm", "old a");
  Write("out/a.htm.Ab12Cd.partial.kept", "not a temporary");
  RunResult killed = Pageimg({"extract", "image", "-C", "out", "--force"}, "", options);
  EXPECT_EQ(killed.signal, SIGXFSZ);
  std::vector<std::string> names;
  ASSERT_TRUE(ListDir(Path("out"), &names));
  EXPECT_EQ(names.size(), 4u) << "a.htm, the file kept, and the two temporaries";
  EXPECT_EQ(Read("out/a.htm"), "old a");

  Extract({"image"}, {"--force"});
  EXPECT_EQ(ReadTree(Path("out")), (Tree{{"a.htm", "new a"},
                                         {"c.htm", std::string(2000, 'c')},
                                         {"a.htm.Ab12Cd.partial.kept", "not a temporary"},
                                         {"pages.ref",
                                          "a.htm a.htm 1 1 a_htm.c a_htm\n"
                                          "c.htm c.htm 1 1 c_htm.c c_htm\n"}}));
}

// The leftovers a rerun removes are temporaries, never an input that is
// named like one: here the image itself.
TEST_F(PageimgExtractTest, AnImageNamedLikeATemporaryIsNoLeftover) {
  const std::string image = Image({{"a.htm", "new a"}});
  WriteIn("out", "a.htm.Ab12Cd.partial", image);
  RunResult run = Pageimg({"extract", "a.htm.Ab12Cd.partial"}, "out");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(ReadTree(Path("out")), (Tree{{"a.htm", "new a"},
                                         {"a.htm.Ab12Cd.partial", image},
                                         {"pages.ref", "a.htm a.htm 1 1 a_htm.c a_htm\n"}}));
}

// An image that is not sound is refused at its first problem, before
// anything is written: the rest of a table of garbage would only repeat it.
struct UnsoundCase : TableCase {
  DirEntry image;  // named "image"
  std::string console;
  uint64_t memory_limit;  // 0 for none
};

class UnsoundImage : public PageimgExtractTest,
                     public ::testing::WithParamInterface<UnsoundCase> {};

TEST_P(UnsoundImage, IsRefusedAtItsFirstProblem) {
  const UnsoundCase& test_case = GetParam();
  RunOptions options;
  options.memory_limit = test_case.memory_limit;
  if (std::string why = WhyCannotRun(options, {test_case.image}); !why.empty())
    GTEST_SKIP() << why;
  ASSERT_TRUE(MakeEntry(dir_, test_case.image));
  RunResult run = Pageimg({"extract", "image", "-C", "out"}, "", options);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, ConsoleText(test_case.console));
  EXPECT_FALSE(PathExists(Path("out")));
}

std::string CutShort(const std::string& image) {
  return image.substr(0, image.size() - 1);
}

const std::string kStopped = "image: stopped after 1 error\nimage: nothing extracted\n";

// The largest header_size a 32-bit field holds that is 41 + 32 n.
const uint32_t kLargestHeaderSize = 41 + (0xFFFFFFFFu - 41) / 32 * 32;

INSTANTIATE_TEST_SUITE_P(
    PageimgExtract, UnsoundImage,
    ::testing::ValuesIn(std::vector<UnsoundCase>{
        // Its content_size is also wrong: one problem is enough.
        {{"ContentCutShort"},
         {"image", CutShort(Image({{"a.htm", "abc"}}))},
         "image: content_size 4, but 3 bytes follow the head\n" + kStopped,
         0},
        {{"SecondEntryUnsound"},
         {"image",
          Image(Entry("a.htm", 1, 0) + Entry("b.htm", 1, 9), "a\0b\0" + std::string(1, '\0'))},
         "image: entry 1 (b.htm): offset 9, but the entries before it end at 2\n" + kStopped,
         0},
        // 4 GiB on the disk's word and a few bytes on the disk: a table of
        // 134 million empty entries, which no run may read whole into memory.
        {{"SparseFourGibTableOfZeros"},
         {"image", Preamble(kLargestHeaderSize, 0), kSparseFile, 0644, kLargestHeaderSize},
         "image: entry 0 (): name is empty\n" + kStopped,
         256 << 20},
    }),
    CaseTitle<UnsoundCase>);

TEST_F(PageimgExtractTest, ANameNoListCanHoldIsWrittenButLeftOutOfTheList) {
  // pagepak takes "my page.html.gz", and a list word cannot hold its blank.
  WriteIn("site", "my page.html.gz", "spaced");
  WriteIn("site", "other.htm.gz", "plain");
  ASSERT_EQ(Pagepak("site").exit_status, 0);
  RunResult run =
      Pageimg({"extract", "site/pagepak_head.tmp", "site/pagepak_body.tmp", "-C", "out"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(
      run.output,
      ConsoleText(
          "site/pagepak_head.tmp: entry 0 (my page.html): written as my_page.html but left out "
          "of pages.ref: a reference list cannot hold a name with white space or a Ctrl-Z\n"
          "site/pagepak_head.tmp: 2 files and pages.ref written into out, 1 entry left out of "
          "pages.ref\n"));
  EXPECT_EQ(ReadTree(Path("out")),
            (Tree{{"my_page.html", "spaced"},
                  {"other.htm", "plain"},
                  {"pages.ref", "other.htm other.htm 1 1 other_htm.c other_htm\n"}}));
}

}  // namespace
