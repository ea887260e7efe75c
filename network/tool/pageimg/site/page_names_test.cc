#include "pageimg/site/page_names.h"

#include <gtest/gtest.h>

#include <string>

#include "http/record_fields.h"
#include "test.h"

namespace {

struct ShortNameCase : TableCase {
  std::string prefix;
  std::string path;
  std::string name;  // "" where none fits
};

// The short names are what users' firmware and pages keep: each row pins
// one, and the hash fills what the prefix and the extension leave.
const ShortNameCase kShortNameCases[] = {
    {{"NoPrefix"}, "", "assets/index-4f3c2a1b.js", "!o4p0499kcjeathh.js"},
    {{"ASlashPrefix"}, "/", "assets/index-4f3c2a1b.js", "/!o4p0499kcjeath.js"},
    {{"NoExtension"}, "", "licenses/third-party/NOTICE", "!eal67gu5rvjdead6qq"},
    {{"AHiddenLastPartHasNoExtension"}, "", "config/.well-known", "!l8uhkvpppmcn0713sr"},
    {{"TheLastDotOfTheLastPart"}, "", "vendor.chunk/app.min.css", "!53h668nt1qq89n.css"},
    {{"EightCharactersAtTheLeast"}, "/ui/", "fonts/Inter-Regular.woff2", "/ui/!sdmg6dgh.woff2"},
    {{"FewerThanEight"}, "/app/", "fonts/Inter-Regular.woff2", ""},
};

class ShortNameTest : public ::testing::TestWithParam<ShortNameCase> {};

TEST_P(ShortNameTest, ComesFromThePathAlone) {
  const ShortNameCase& test_case = GetParam();
  std::string name;
  const std::string why = ShortPageName(test_case.prefix, test_case.path, &name);
  if (test_case.name.empty()) {
    EXPECT_NE(why.find("the prefix '" + test_case.prefix + "' and the extension '" +
                       PathExtension(test_case.path) + "'"),
              std::string::npos)
        << why;
    return;
  }
  EXPECT_EQ(why, "");
  EXPECT_EQ(name, test_case.name);
  EXPECT_LE(name.size(), kPageNameLongest);
}

INSTANTIATE_TEST_SUITE_P(PageNames, ShortNameTest, ::testing::ValuesIn(kShortNameCases),
                         CaseTitle<ShortNameCase>);

// Paths a bundler writes side by side, one byte apart, get names apart in
// every digit's place that their hashes take.
TEST(PageNames, NeighbouringPathsGetNamesApart) {
  std::string first;
  std::string second;
  ASSERT_EQ(ShortPageName("", "assets/chunk-0001.js", &first), "");
  ASSERT_EQ(ShortPageName("", "assets/chunk-0002.js", &second), "");
  size_t same = 0;
  for (size_t i = 1; i < first.size() - 3; ++i)
    same += first[i] == second[i] ? 1 : 0;
  EXPECT_LT(same, 4u) << first << " " << second;
}

}  // namespace
