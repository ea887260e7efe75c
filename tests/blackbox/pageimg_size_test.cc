// pageimg size, run as built: the report of an image of tool's with gzip
// and plain pages, compiled in and of the image only, in nested directories,
// as text and JSON; its budgets; and its page, which the browser test opens.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

class PageimgSizeTest : public PageimgTest {};

// 100, 50, 30 and 0 bytes, the last flagged as a gzip copy (one that goes as
// stored, so that verify has no warning of it) though it is none:
// 41 + 4 * 32 + 184 = 353 bytes.  hp_file.h names a.htm and css/c.css, whose
// arrays take 101 and 31 bytes.
const std::vector<ImagePage> kSmallPages = {{"a.htm", std::string(100, 'a'), 0, 0},
                                            {"css/b.css", std::string(50, 'b'), 0, 0},
                                            {"css/c.css", std::string(30, 'c'), 0, 0},
                                            {"d", "", 1, 0}};

const char kSmallHeader[] =
    "struct HTTPS_FileStaticTable HTTPS_FileIndex[] =\r\n"
    "{\r\n"
    "    { \"a.htm\",        a_htm,                   A_HTM_LEN },\r\n"
    "    { \"css/c.css\",    c_css,                   C_CSS_LEN },\r\n"
    "    { \"\", NULL, 0 }\r\n"
    "};\r\n";

const char kSmallReport[] =
    "image: 4 entries, 353 bytes (0.3 KiB)\n"
    "compiled in: 2 entries, 132 bytes of arrays (0.1 KiB), as hp_file.h lists them\n"
    "\n"
    "       bytes        KiB       %  part\n"
    "          41        0.0    11.6  preamble\n"
    "         128        0.1    36.3  entry table\n"
    "         184        0.2    52.1  contents\n"
    "         353        0.3   100.0  image\n"
    "\n"
    "       bytes        KiB       %      original      compiled  entries  directory\n"
    "         100        0.1    28.3             -           101        2  .\n"
    "          80        0.1    22.7            80            31        2  css\n"
    "\n"
    "       bytes        KiB       %      original      compiled  entries  type\n"
    "         100        0.1    28.3           100           101        1  htm\n"
    "          80        0.1    22.7            80            31        2  css\n"
    "           0        0.0     0.0             -             0        1  (no type)\n"
    "\n"
    "the 2 largest of 4 entries:\n"
    "       bytes        KiB       %      original  flags          in        name\n"
    "         100        0.1    28.3           100  0 0            compiled  a.htm\n"
    "          50        0.0    14.2            50  0 0            image     css/b.css\n";

TEST_F(PageimgSizeTest, ReportsTheImageAsATableAPersonReads) {
  Write("image", Image(kSmallPages));
  Write("hp_file.h", kSmallHeader);
  const RunResult run = Pageimg({"size", "image", "--top", "2"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, ConsoleText(kSmallReport));

  const RunResult by_type = Pageimg({"size", "--by", "type", "image"});
  EXPECT_EQ(by_type.exit_status, 0);
  const std::string report = kSmallReport;
  const size_t types = report.find(
      "\n       bytes        KiB       %      original      compiled"
      "  entries  type\n");
  const size_t largest = report.find("\nthe 2 largest");
  EXPECT_EQ(by_type.output, ConsoleText(report.substr(0, report.find("\n\n") + 1) +
                                        report.substr(types, largest - types)));
}

// Budgets of the small image, at, under and over: over one, the report ends
// with its line and the largest of what counts, and the run fails.
struct BudgetCase : TableCase {
  std::vector<std::string> budgets;
  int exit_status;
  std::string lines;  // behind the report, after a blank line
};

class Budget : public PageimgSizeTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(Budget, FailsTheRunOnlyWhenPassed) {
  const BudgetCase& test_case = GetParam();
  Write("image", Image(kSmallPages));
  Write("hp_file.h", kSmallHeader);
  std::vector<std::string> args = {"size", "image", "--top", "2"};
  args.insert(args.end(), test_case.budgets.begin(), test_case.budgets.end());
  const RunResult run = Pageimg(args);
  EXPECT_EQ(run.exit_status, test_case.exit_status);
  EXPECT_EQ(run.output, ConsoleText(std::string(kSmallReport) +
                                    (test_case.lines.empty() ? "" : "\n") + test_case.lines));

  args.push_back("--json");
  const nlohmann::json document = nlohmann::json::parse(Pageimg(args).output);
  const size_t overruns =
      static_cast<size_t>(std::count(test_case.lines.begin(), test_case.lines.end(), ';'));
  ASSERT_EQ(document["problems"].size(), overruns);
  for (const nlohmann::json& problem : document["problems"]) {
    EXPECT_EQ(problem["severity"], "error");
    EXPECT_NE(test_case.lines.find("image: " + problem["message"].get<std::string>() + ";"),
              std::string::npos)
        << problem;
  }
}

INSTANTIATE_TEST_SUITE_P(
    PageimgSize, Budget,
    ::testing::ValuesIn(std::vector<BudgetCase>{
        {{"ImageUnder"}, {"--budget", "354"}, 0, ""},
        {{"ImageAt"}, {"--budget", "353"}, 0, ""},
        {{"ImageOver"},
         {"--budget", "352"},
         1,
         "image: over the image budget of 352 bytes: the image takes 353, 1 over; the largest:\n"
         "         100  a.htm\n"
         "          50  css/b.css\n"},
        {{"DataUnder"}, {"--data-budget", "1000"}, 0, ""},
        {{"DataAt"}, {"--data-budget", "132"}, 0, ""},
        {{"DataOver"},
         {"--data-budget", "131"},
         1,
         "image: over the data budget of 131 bytes: the compiled-in arrays take 132, 1 over; the "
         "largest:\n"
         "         101  a.htm\n"
         "          31  css/c.css\n"},
        {{"BothOver"},
         {"--data-budget", "0", "--budget", "0"},
         1,
         "image: over the image budget of 0 bytes: the image takes 353, 353 over; the largest:\n"
         "         100  a.htm\n"
         "          50  css/b.css\n"
         "image: over the data budget of 0 bytes: the compiled-in arrays take 132, 132 over; the "
         "largest:\n"
         "         101  a.htm\n"
         "          31  css/c.css\n"},
    }),
    CaseTitle<BudgetCase>);

// A page of the site the tests make: its name, the file tool reads, its
// flags and whether it is compiled in.
struct SitePage {
  const char* name;
  const char* source;  // a file of the example site
  bool gzip;
  bool compiled;
};

// The example site's files as pages in nested directories: gzip copies and
// plain pages, compiled in and of the image only, one of no type.
const SitePage kSitePages[] = {
    {"index.html", "index.html.gz", true, true},
    {"css/style.css", "style.css.gz", true, true},
    {"js/lib/status.js", "status.js.gz", true, false},
    {"img/logo.png", "logo.png", false, false},
    {"img/icons/setup.htm", "setup.htm", false, true},
    {"README", "site.ref", false, false},
};

std::string SiteList() {
  std::string list;
  for (const SitePage& page : kSitePages) {
    // A C file's name holds at most 19 characters.
    std::string array = page.name;
    array.erase(0, array.rfind('/') + 1);
    std::replace(array.begin(), array.end(), '.', '_');
    list += std::string(page.name) + " " + page.source + (page.gzip ? " 1 1 " : " 0 0 ") +
            (page.compiled ? array + ".c " + array : "- -") + "\n";
  }
  return list;
}

// The entries of the site's image as size --json gives them.
nlohmann::json SiteEntries() {
  nlohmann::json entries = nlohmann::json::array();
  for (const SitePage& page : kSitePages) {
    const std::string stored =
        ReadFileOrAddFailure(std::string(EXAMPLE_SITE_DIR) + "/" + page.source);
    std::string plain = page.source;
    if (page.gzip)
      plain.resize(plain.size() - 3);
    const size_t original =
        ReadFileOrAddFailure(std::string(EXAMPLE_SITE_DIR) + "/" + plain).size();
    // The Windows build has no gzip reader: libdeflate has no MinGW-w64 package.
    const nlohmann::json unknown;
    entries.push_back(
        {{"index", entries.size()},
         {"name", page.name},
         {"size", stored.size()},
         {"original", page.gzip && RunsWindowsBuilds() ? unknown : nlohmann::json(original)},
         {"is_compressed", page.gzip ? 1 : 0},
         {"be_decompressed", page.gzip ? 1 : 0},
         {"compiled", page.compiled}});
  }
  return entries;
}

// The groups of entries, by their directory or type, largest first.
nlohmann::json Groups(const nlohmann::json& entries, const char* key,
                      std::string (*group_of)(const std::string& name)) {
  std::vector<nlohmann::json> groups;
  for (const nlohmann::json& entry : entries) {
    const std::string group = group_of(entry["name"]);
    auto found = std::find_if(groups.begin(), groups.end(),
                              [&](const nlohmann::json& g) { return g[key] == group; });
    if (found == groups.end()) {
      groups.push_back(
          {{key, group}, {"entries", 0}, {"size", 0}, {"original", 0}, {"compiled_bytes", 0}});
      found = groups.end() - 1;
    }
    (*found)["entries"] = (*found)["entries"].get<int>() + 1;
    (*found)["size"] = (*found)["size"].get<int>() + entry["size"].get<int>();
    if (entry["original"].is_null() || (*found)["original"].is_null()) {
      (*found)["original"] = nullptr;
    } else {
      (*found)["original"] = (*found)["original"].get<int>() + entry["original"].get<int>();
    }
    if (entry["compiled"]) {
      (*found)["compiled_bytes"] =
          (*found)["compiled_bytes"].get<int>() + entry["size"].get<int>() + 1;
    }
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [&](const nlohmann::json& a, const nlohmann::json& b) {
                     return a["size"] != b["size"] ? a["size"] > b["size"] : a[key] < b[key];
                   });
  return groups;
}

std::string DirectoryOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? "." : name.substr(0, slash);
}

std::string TypeOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

// Where size learns what is compiled in, over the site's image, which tool
// wrote with its hp_file.h.
struct SourceCase : TableCase {
  std::vector<std::string> args;  // after "size hp_merge"
  const char* compiled_from;
};

class CompiledSourceOf : public PageimgSizeTest,
                         public ::testing::WithParamInterface<SourceCase> {};

TEST_P(CompiledSourceOf, GivesEveryEntryDirectoryAndTypeWithListsTotals) {
  CopySite("site");
  WriteIn("site", "pages.ref", SiteList());
  ASSERT_EQ(Tool({"pages.ref"}, "site").exit_status, 0);
  std::vector<std::string> args = {"size", "hp_merge", "--json"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const RunResult run = Pageimg(args, "site");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  const nlohmann::ordered_json in_order = nlohmann::ordered_json::parse(run.output);
  std::vector<std::string> keys;
  for (const auto& member : in_order.items())
    keys.push_back(member.key());
  const nlohmann::json document = nlohmann::json::parse(run.output);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"image", "image_bytes", "compiled_bytes", "compiled_from",
                                      "preamble_bytes", "table_bytes", "content_bytes", "entries",
                                      "directories", "types", "problems"}));
  const nlohmann::json expected = SiteEntries();
  EXPECT_EQ(document["entries"], expected);
  EXPECT_EQ(document["directories"], Groups(expected, "directory", DirectoryOf));
  EXPECT_EQ(document["types"], Groups(expected, "type", TypeOf));
  EXPECT_EQ(document["compiled_from"], GetParam().compiled_from);
  size_t compiled = 0;
  for (const nlohmann::json& entry : expected)
    compiled += entry["compiled"] ? entry["size"].get<size_t>() + 1 : 0;
  EXPECT_EQ(document["compiled_bytes"], compiled);

  const nlohmann::json list =
      nlohmann::json::parse(Pageimg({"list", "hp_merge", "--json"}, "site").output);
  EXPECT_EQ(document["preamble_bytes"].get<size_t>() + document["table_bytes"].get<size_t>(),
            list["header_size"].get<size_t>());
  EXPECT_EQ(document["content_bytes"], list["content_size"]);
  EXPECT_EQ(document["image_bytes"].get<size_t>(),
            list["header_size"].get<size_t>() + list["content_size"].get<size_t>());
  EXPECT_EQ(document["image_bytes"].get<size_t>(), Read("site/hp_merge").size());
}

INSTANTIATE_TEST_SUITE_P(
    PageimgSize, CompiledSourceOf,
    ::testing::Values(SourceCase{{"TheHpFileHBesideTheImage"}, {}, "hp_file.h"},
                      SourceCase{{"TheList"}, {"--list", "pages.ref"}, "pages.ref"}),
    CaseTitle<SourceCase>);

TEST_F(PageimgSizeTest, APagepakPairHasNothingCompiledIn) {
  CopySite("site");
  ASSERT_EQ(Pagepak("site").exit_status, 0);
  const RunResult run = Pageimg({"size", "pagepak_head.tmp", "pagepak_body.tmp"}, "site");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.output.find(ConsoleText("pagepak_head.tmp: 5 entries, " +
                                        std::to_string(Read("site/pagepak_head.tmp").size() +
                                                       Read("site/pagepak_body.tmp").size()) +
                                        " bytes (")),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(ConsoleText(
                "compiled in: not known, with no --list and no hp_file.h beside the image: every "
                "entry is counted as of the image only\n")),
            std::string::npos)
      << run.output;
  // Nothing to count the arrays by.
  const RunResult budget =
      Pageimg({"size", "pagepak_head.tmp", "pagepak_body.tmp", "--data-budget", "1000"}, "site");
  EXPECT_EQ(budget.exit_status, 2);
  EXPECT_EQ(budget.output,
            ConsoleText("pageimg: --data-budget needs --list, or tool's hp_file.h beside the "
                        "image, to know what is compiled in\n"));
}

// What size refuses, with nothing written.
struct RefusalCase : TableCase {
  std::vector<DirEntry> files;  // beside the small image
  std::vector<std::string> args;
  int exit_status;
  std::string output;  // standard output and error
};

class Refusal : public PageimgSizeTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, ExitsWithItsMessage) {
  const RefusalCase& test_case = GetParam();
  Write("image", Image(kSmallPages));
  for (const DirEntry& entry : test_case.files)
    ASSERT_TRUE(MakeEntry(dir_, entry));
  const RunResult run = Pageimg(test_case.args);
  EXPECT_EQ(run.exit_status, test_case.exit_status);
  EXPECT_EQ(run.output, ConsoleText(test_case.output));
  EXPECT_EQ(Read("image"), Image(kSmallPages));
}

INSTANTIATE_TEST_SUITE_P(
    PageimgSize, Refusal,
    ::testing::ValuesIn(std::vector<RefusalCase>{
        {{"APageOverTheImage"},
         {},
         {"size", "image", "--html", "image"},
         2,
         "pageimg: --html image is an input of the run\n"},
        {{"APageOverTheList"},
         {{"l.ref", "a.htm a.htm 0 0 - -\n"}},
         {"size", "image", "--list", "l.ref", "--html", "l.ref"},
         2,
         "pageimg: --html l.ref is an input of the run\n"},
        {{"AHeaderOfNoIndex"},
         {{"hp_file.h", "/* not tool's */\n"}},
         {"size", "image"},
         2,
         "pageimg: hp_file.h holds no file index HTTPS_FileIndex as tool writes it\n"},
        {{"AMissingList"},
         {},
         {"size", "image", "--list", "missing.ref"},
         2,
         "pageimg: cannot open list missing.ref: No such file or directory\n"},
    }),
    CaseTitle<RefusalCase>);

TEST_F(PageimgSizeTest, AnUnsoundImageIsReportedAsVerifyReportsIt) {
  std::string image = Image(kSmallPages);
  image[image.size() - 1] = 'x';                   // the NUL behind the last file
  image.replace(EntryOffset(1) + 24, 4, Le32(7));  // the second entry's offset
  Write("image", image);
  const RunResult verify = Pageimg({"verify", "image"});
  ASSERT_EQ(verify.exit_status, 1);
  const RunResult size = Pageimg({"size", "image", "--html", "page.html"});
  EXPECT_EQ(size.exit_status, 1);
  EXPECT_EQ(size.output, verify.output);
  EXPECT_FALSE(PathExists(Path("page.html")));
}

// The page is written whole under its name: a link there is replaced, the
// file it led to kept; and it names no file or script to fetch.
TEST_F(PageimgSizeTest, ThePageReplacesALinkAndFetchesNothing) {
  if (!WhyCannotSeeFileLinks().empty())
    GTEST_SKIP() << WhyCannotSeeFileLinks();
  Write("image", Image(kSmallPages));
  Write("users.html", "the user's own page\n");
  ASSERT_TRUE(MakeEntry(dir_, {"page.html", "users.html", kSymbolicLink}));
  const RunResult run = Pageimg({"size", "image", "--html", "page.html"});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_TRUE(IsOfKind(Path("page.html"), kRegularFile));
  EXPECT_EQ(Read("users.html"), "the user's own page\n");
  const std::string page = Read("page.html");
  EXPECT_EQ(page.compare(0, 15, "<!DOCTYPE html>"), 0) << page;
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
  for (const char* fetch : {"src=", "href=", "url(", "@import", "<script", "<link", "http:"})
    EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
  for (const ImagePage& entry : kSmallPages)
    EXPECT_NE(page.find(">" + entry.name + "<"), std::string::npos) << entry.name;
}

// A page that cannot be written fails the run after the whole report, as
// the last line of the text and as one of the JSON document's problems, which
// stays one document.
TEST_F(PageimgSizeTest, APageNotWrittenFailsTheRunAsAProblemOfTheReport) {
  Write("image", Image(kSmallPages));
  Write("hp_file.h", kSmallHeader);
  const std::string unwritten = "missing/page.html: cannot be written: ";
  const RunResult text = Pageimg({"size", "image", "--top", "2", "--html", "missing/page.html"});
  EXPECT_EQ(text.exit_status, 1);
  EXPECT_EQ(text.output.compare(0, ConsoleText(kSmallReport).size() + unwritten.size(),
                                ConsoleText(std::string(kSmallReport) + unwritten)),
            0)
      << text.output;

  const RunResult json = Pageimg({"size", "image", "--json", "--html", "missing/page.html"});
  EXPECT_EQ(json.exit_status, 1);
  const nlohmann::json document = nlohmann::json::parse(json.output, nullptr, false);
  ASSERT_FALSE(document.is_discarded()) << json.output;
  ASSERT_EQ(document["problems"].size(), 1u) << json.output;
  const nlohmann::json& problem = document["problems"][0];
  EXPECT_EQ(problem["severity"], "error");
  EXPECT_EQ(problem["file"], "missing/page.html");
  EXPECT_EQ(problem["message"].get<std::string>().rfind("cannot be written: ", 0), 0u) << problem;
  EXPECT_FALSE(IsOfKind(Path("missing"), kDirectory));
}

// The page in a real browser: headless Chromium draws the treemap, each
// type's entries in the colour the legend gives it, over areas in proportion
// to their bytes.
class PageimgSizeBrowserTest : public PageimgSizeTest {
 protected:
  void SetUp() override {
    PageimgSizeTest::SetUp();
    chromium_ = ChromiumPath();
    if (chromium_.empty())
      GTEST_SKIP() << "Chromium cannot start: no chromium on PATH and no PAGE_TOOLS_CHROMIUM";
  }

  std::string chromium_;
};

// The colour the page's legend gives type, as 0xRRGGBB; 0 when it has none.
uint32_t LegendColor(const std::string& page, const std::string& type) {
  const std::string mark = "data-type=\"" + type + "\" data-color=\"#";
  const size_t at = page.find(mark);
  return at == std::string::npos
             ? 0
             : static_cast<uint32_t>(strtoul(page.substr(at + mark.size(), 6).c_str(), NULL, 16));
}

TEST_F(PageimgSizeBrowserTest, ShowsTheTreemapDrawnInTheTypesColours) {
  const std::vector<ImagePage> pages = {{"index.html", std::string(48000, 'h'), 0, 0},
                                        {"css/site.css", std::string(24000, 'c'), 0, 0},
                                        {"js/app.js", std::string(12000, 'j'), 0, 0},
                                        {"js/lib/x.js", std::string(6000, 'x'), 0, 0}};
  Write("image", Image(pages));
  const RunResult run = Pageimg({"size", "image", "--html", "page.html"});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  const RunResult shot = ChromiumScreenshot(chromium_, "file://" + Path("page.html"),
                                            Path("shot.png"), Path("profile"), dir_, 1000, 800);
  if (shot.exit_status != 0 || !PathExists(Path("shot.png")))
    GTEST_SKIP() << "Chromium cannot start: " << shot.output;
  Picture picture;
  ASSERT_TRUE(ReadPng(Path("shot.png"), &picture));
  ASSERT_EQ(picture.width, 1000);

  const std::string page = Read("page.html");
  const struct {
    const char* type;
    double bytes;
  } types[] = {{"html", 48000}, {"css", 24000}, {"js", 18000}};
  std::vector<uint32_t> colors;
  for (const auto& type : types) {
    colors.push_back(LegendColor(page, type.type));
    ASSERT_NE(colors.back(), 0u) << type.type << " has no colour in the legend";
  }
  ASSERT_NE(colors[0], colors[1]);
  ASSERT_NE(colors[1], colors[2]);
  // Every pixel of a type's colour, and where they lie: the legend's swatches
  // are specks beside the map.
  std::vector<double> counts(colors.size(), 0);
  int left = picture.width, right = 0, top = picture.height, bottom = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const auto found = std::find(colors.begin(), colors.end(), PixelAt(picture, x, y));
      if (found == colors.end())
        continue;
      ++counts[static_cast<size_t>(found - colors.begin())];
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // The map is 960 by 540 pixels; the frames of its directories, their names
  // and the gaps between entries take a little of it.
  EXPECT_GT(right - left, 900) << Path("shot.png");
  EXPECT_GT(bottom - top, 480) << Path("shot.png");
  const double total = counts[0] + counts[1] + counts[2];
  EXPECT_GT(total, 0.8 * 960 * 540) << Path("shot.png");
  for (size_t i = 0; i < colors.size(); ++i) {
    EXPECT_NEAR(counts[i] / total, types[i].bytes / 90000, 0.03)
        << types[i].type << ": " << Path("shot.png");
  }
}

}  // namespace
