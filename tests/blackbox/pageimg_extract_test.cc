// pageimg extract, run as built: the files and pages.ref it writes, and the
// round trip through tool back to the same image, byte for byte.
#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

class PageimgExtractTest : public PageimgTest {
 protected:
  // Extracts the image into "out", runs tool over pages.ref there, and
  // expects tool's hp_merge to be image.
  void ExpectRoundTrip(const std::vector<std::string>& image_files, const std::string& image,
                       const std::string& out = "out") {
    std::vector<std::string> args = {"extract"};
    args.insert(args.end(), image_files.begin(), image_files.end());
    args.insert(args.end(), {"-C", out});
    RunResult extract = Pageimg(args);
    EXPECT_EQ(extract.exit_status, 0) << extract.output;
    RunResult tool = Tool({"pages.ref"}, out);
    EXPECT_EQ(tool.exit_status, 0);
    EXPECT_EQ(tool.output.find("<ERROR>"), std::string::npos) << tool.output;
    EXPECT_TRUE(Read(out + "/hp_merge") == image) << "hp_merge differs from the image";
  }
};

TEST_F(PageimgExtractTest, TheExampleFromBothWritersRoundTripsThroughTool) {
  MakeSiteImages("site");
  // A second copy of one page: two entries of one name.
  Write("site/index.html.br", "brotli bytes");
  ASSERT_EQ(Pagepak("site").exit_status, 0);
  ExpectRoundTrip({"site/hp_merge"}, Read("site/hp_merge"));
  EXPECT_EQ(Read("out/pages.ref"),
            "index.html index.html 1 1 index_html.c index_html\n"
            "logo.png logo.png 1 1 logo_png.c logo_png\n"
            "setup.htm setup.htm 1 1 setup_htm.c setup_htm\n"
            "status.js status.js 1 1 status_js.c status_js\n"
            "style.css style.css 1 1 style_css.c style_css\n");
  EXPECT_EQ(Read("out/style.css"), Read("site/style.css.gz"));

  ExpectRoundTrip({"site/pagepak_head.tmp", "site/pagepak_body.tmp"},
                  Read("site/pagepak_head.tmp") + Read("site/pagepak_body.tmp"), "out2");
  EXPECT_EQ(Read("out2/index.html"), "brotli bytes");
  EXPECT_EQ(Read("out2/index-2.html"), Read("site/index.html.gz"));
}

TEST_F(PageimgExtractTest, NamesStayUniqueAndClearOfTheListAndToolsOwnFiles) {
  const std::vector<ImagePage> pages = {{"hp_merge", "a", 0, 0},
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
                                        {"<?>", "m", 1, 1}};
  const std::string image = Image(pages);
  Write("image", image);
  ExpectRoundTrip({"image"}, image);
  EXPECT_EQ(
      Read("out/pages.ref"),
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
      "<?> ___ 1 1 page____.c page____\n");
  EXPECT_EQ(Read("out/hp_merge-2"), "a");
}

// Windows drops a trailing dot from a name it opens, so there "page." is the
// file "page" and the entry "page" needs a name of its own; on POSIX both
// names are files of their own.
TEST_F(PageimgExtractTest, NamesThatWindowsOpensAsOneStayApartThere) {
  const std::string image = Image({{"page.", "first"}, {"page", "second"}});
  Write("image", image);
  ExpectRoundTrip({"image"}, image);
  const std::string second_file = RunsWindowsBuilds() ? "page-2" : "page";
  EXPECT_EQ(Read("out/pages.ref"),
            "page. page. 1 1 page_.c page_\n"
            "page " +
                second_file + " 1 1 page.c page\n");
  EXPECT_EQ(Read("out/" + NameOnDisk("page.")), "first");
  EXPECT_EQ(Read("out/" + second_file), "second");
}

struct UnsafeNameCase : TableCase {
  std::string name;
  std::string why;
};

class UnsafeName : public PageimgExtractTest,
                   public ::testing::WithParamInterface<UnsafeNameCase> {};

TEST_P(UnsafeName, FailsTheWholeExtractBeforeAnythingIsWritten) {
  const UnsafeNameCase& test_case = GetParam();
  Write("image", Image({{"fine.htm", "x"}, {test_case.name, "y"}}));
  RunResult run = Pageimg({"extract", "image", "-C", "out"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, ConsoleText("image: entry 1 (" + test_case.name + "): unsafe name: " +
                                    test_case.why + "\nimage: nothing extracted\n"));
  EXPECT_FALSE(PathExists(Path("out")));
}

INSTANTIATE_TEST_SUITE_P(PageimgExtract, UnsafeName,
                         ::testing::ValuesIn(std::vector<UnsafeNameCase>{
                             {{"UpAndOut"}, "../up.htm", "it holds a path separator"},
                             {{"Slash"}, "a/b.htm", "it holds a path separator"},
                             {{"Backslash"}, "a\\b.htm", "it holds a path separator"},
                             {{"DotDot"}, "..", "it names a directory (\".\" or \"..\")"},
                             {{"DriveColon"}, "C:page.htm", "it holds a drive or stream colon"},
                             {{"DeviceCon"}, "CON", "it is a device name"},
                             {{"DeviceNulWithAnExtension"}, "nul.txt", "it is a device name"},
                             {{"DeviceLpt1WithABlank"}, "Lpt1 .htm", "it is a device name"},
                         }),
                         CaseTitle<UnsafeNameCase>);

TEST_F(PageimgExtractTest, AnExistingFileIsKeptUnlessForced) {
  Write("image", Image({{"a.htm", "new a"}, {"b.htm", "new b"}}));
  WriteIn("out", "b.htm", "old b");
  RunResult run = Pageimg({"extract", "image", "-C", "out"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(
      run.output,
      ConsoleText("out/b.htm: exists already (--force overwrites it)\nimage: nothing extracted\n"));
  EXPECT_EQ(ReadTree(Path("out")), (std::map<std::string, std::string>{{"b.htm", "old b"}}));

  run = Pageimg({"extract", "image", "-C", "out", "--force"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, ConsoleText("image: 2 files and pages.ref written into out\n"));
  EXPECT_EQ(Read("out/b.htm"), "new b");

  // Not even --force writes over the image itself.
  Write("out/image", Image({{"image", "x"}}));
  run = Pageimg({"extract", "image", "--force"}, "out");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(Read("out/image-2"), "x");
}

TEST_F(PageimgExtractTest, AnUnsoundImageIsNotExtracted) {
  std::string image = Image({{"a.htm", "abc"}});
  image.resize(image.size() - 1);
  Write("image", image);
  RunResult run = Pageimg({"extract", "image", "-C", "out"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(
      run.output,
      ConsoleText(
          "image: content_size 4, but 3 bytes follow the head\n"
          "image: entry 0 (a.htm): its 3 bytes at offset 0 and their NUL run past the image's "
          "end (3 bytes of content)\n"
          "image: nothing extracted\n"));
  EXPECT_FALSE(PathExists(Path("out")));
}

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
          "site/pagepak_head.tmp: 2 files and pages.ref written into out, 1 entries left out of "
          "pages.ref\n"));
  EXPECT_EQ(ReadTree(Path("out")),
            (std::map<std::string, std::string>{
                {"my_page.html", "spaced"},
                {"other.htm", "plain"},
                {"pages.ref", "other.htm other.htm 1 1 other_htm.c other_htm\n"}}));
}

}  // namespace
