// pageimg list and the command line every command shares, run as built.
#include <stdio.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pageimg_fixture.h"

namespace {

class PageimgListTest : public PageimgTest {};

// The text list prints for pages, as both writers lay them out.
std::string ExpectedRows(const std::vector<ImagePage>& pages) {
  std::string text =
      "index  name                       size      offset  is_compressed  be_decompressed\n";
  size_t offset = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    char row[128];
    snprintf(row, sizeof row, "%5zu  %-19s  %10zu  %10zu  %13d  %15d\n", i, pages[i].name.c_str(),
             pages[i].content.size(), offset, pages[i].is_compressed, pages[i].be_decompressed);
    text += row;
    offset += pages[i].content.size() + 1;
  }
  return text + std::to_string(pages.size()) + " entries, header_size " +
         std::to_string(41 + 32 * pages.size()) + ", content_size " + std::to_string(offset) + "\n";
}

TEST_F(PageimgListTest, ListsTheExampleFromBothWritersAsTextAndJson) {
  MakeSiteImages("site");
  const std::vector<ImagePage> pages = ExampleSitePages();
  ASSERT_EQ(pages.size(), 5u);
  const std::vector<std::vector<std::string>> images = {{"hp_merge"},
                                                        {"pagepak_head.tmp", "pagepak_body.tmp"}};
  for (const std::vector<std::string>& image : images) {
    SCOPED_TRACE(image[0]);
    std::vector<std::string> args = {"list"};
    args.insert(args.end(), image.begin(), image.end());
    RunResult text = Pageimg(args, "site");
    EXPECT_EQ(text.exit_status, 0);
    EXPECT_EQ(text.output, ConsoleText(ExpectedRows(pages)));

    args.push_back("--json");
    RunResult json = Pageimg(args, "site");
    EXPECT_EQ(json.exit_status, 0);
    nlohmann::json document = nlohmann::json::parse(json.output);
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
    EXPECT_EQ(document["problems"], nlohmann::json::array());
  }
}

TEST_F(PageimgListTest, NamesThatAreNotUtf8AreEscapedByteForByteInJson) {
  // "café" once in UTF-8 and once in Latin-1, and a control byte.
  Write("image",
        Image(
            {{"caf\xC3\xA9.htm", "1", -1, 2}, {"caf\xE9.htm", "22", 0, 0}, {"a\x01z", "", 1, 1}}));
  RunResult json = Pageimg({"list", "image", "--json"});
  EXPECT_EQ(json.exit_status, 0);
  EXPECT_NE(json.output.find("\"name\": \"caf\xC3\xA9.htm\""), std::string::npos) << json.output;
  EXPECT_NE(json.output.find("\"name\": \"caf\\u00e9.htm\""), std::string::npos) << json.output;
  nlohmann::json document = nlohmann::json::parse(json.output);
  EXPECT_EQ(document["entries"][1]["name"], "caf\xC3\xA9.htm");  // U+00E9 as a parser reads it
  EXPECT_EQ(document["entries"][2]["name"], "a\x01z");
  EXPECT_EQ(document["entries"][0]["is_compressed"], -1);

  RunResult text = Pageimg({"list", "image"});
  EXPECT_NE(text.output.find("    2  a\\x01z  "), std::string::npos) << text.output;
}

TEST_F(PageimgListTest, ABrokenPreambleIsReportedBehindTheRowsAndFails) {
  std::string image = Image({{"a", "1"}});
  image[0] = 'X';
  Write("image", image);
  RunResult run = Pageimg({"list", "image"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(
      run.output,
      ConsoleText(
          "index  name                       size      offset  is_compressed  be_decompressed\n"
          "    0  a                             1           0              1                1\n"
          "1 entries, header_size 73, content_size 2\n"
          "image: signature is not \"QZT Semiconductor Co., Ltd.\"\n"));

  Write("short", "QZT");
  run = Pageimg({"list", "short", "--json"});
  EXPECT_EQ(run.exit_status, 1);
  nlohmann::json document = nlohmann::json::parse(run.output);
  EXPECT_EQ(document["entries"], nlohmann::json::array());
  ASSERT_EQ(document["problems"].size(), 1u);
  EXPECT_EQ(document["problems"][0]["message"], "3 bytes, shorter than the 41-byte preamble");
  EXPECT_EQ(document["problems"][0]["entry"], nullptr);
}

struct UsageCase {
  std::vector<std::string> args;
  int exit_status;
  const char* on_stdout;  // NULL: anything, as long as it is not empty
};

TEST_F(PageimgListTest, UsageErrorsAndUnopenedInputsExitWith2AndSayNothingOnStdout) {
  Write("image", Image({}));
  const UsageCase cases[] = {
      {{}, 2, ""},
      {{"nosuch"}, 2, ""},
      {{"list"}, 2, ""},
      {{"list", "image", "--nosuch"}, 2, ""},
      {{"list", "missing"}, 2, ""},
      {{"list", "image", "missing"}, 2, ""},
      {{"list", "."}, 2, ""},
      {{"verify", "image", "--list", "a", "--dir", "b"}, 2, ""},
      {{"verify", "image", "--list", "missing.ref"}, 2, ""},
      {{"verify", "image", "--dir", "missing"}, 2, ""},
      {{"extract", "missing"}, 2, ""},
      {{"lint", "missing.ref"}, 2, ""},
      {{"deps", "missing.ref"}, 2, ""},
      {{"--version"}, 0, "pageimg " PAGE_TOOLS_VERSION "\n"},
      {{"--help"}, 0, NULL},
      {{"list", "--help"}, 0, NULL},
      {{"verify", "--help"}, 0, NULL},
      {{"extract", "--help"}, 0, NULL},
      {{"lint", "--help"}, 0, NULL},
      {{"deps", "--help"}, 0, NULL},
  };
  for (const UsageCase& test_case : cases) {
    std::string command;
    for (const std::string& arg : test_case.args)
      command += " " + arg;
    SCOPED_TRACE("pageimg" + command);
    RunResult run = PageimgStdout(test_case.args);
    EXPECT_EQ(run.exit_status, test_case.exit_status);
    if (test_case.on_stdout != NULL) {
      EXPECT_EQ(run.output, ConsoleText(test_case.on_stdout));
    } else {
      EXPECT_NE(run.output.find("Usage:"), std::string::npos) << run.output;
    }
    if (test_case.exit_status != 0) {
      EXPECT_NE(Pageimg(test_case.args).output, "") << "no message on standard error";
    }
  }
}

}  // namespace
