/*
 * Holds RecordNamesOf to exact names and to uniqueness. The parameterised test compares both names
 * of each table row with literal strings, so a change to the hash, the cut or the rule for plain
 * paths shows there. The last test names a list of look-alike paths and gathers the results in two
 * sets, where an insert that finds its name already present reveals a collision.
 */
#include "pageimg/site/record_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "http/c_identifiers.h"
#include "http/record_fields.h"
#include "test.h"

namespace {

// The inner braces of a row fill the TableCase base; the three strings after them follow the order
// of these fields.
struct NamesCase : TableCase {
  std::string path;
  // A hashed stem has 7 bytes at most: 19, less 2 for ".c", 2 for "__" and 8 of hash. So Logo_PNG
  // is cut to Logo_PN, and jquery_min_js to jquery_, which then loses its trailing '_'.
  std::string c_file;
  // Decided apart from c_file: abcdefghijklmnopq_js with ".c" is 22 bytes, too long for a C file,
  // yet it stays plain as an array.
  std::string array;
};

// The hashed names are what users' firmware keeps: each row pins them.
const NamesCase kNamesCases[] = {
    {{"PartsAndAnExtension"}, "css/site.css", "css_site_css.c", "css_site_css"},
    {{"OneName"}, "index.html", "index_html.c", "index_html"},
    {{"OnePartWithoutADot"}, "readme", "readme.c", "readme"},
    {{"PartsWithoutADot"}, "a/b", "a_b__3428trt2.c", "a_b__3428trt2"},
    {{"Capitals"}, "Logo.PNG", "Logo_PN__a0566tb3.c", "Logo_PNG__a0566tb3"},
    {{"TwoDots"}, "jquery.min.js", "jquery__i4nsv1j2.c", "jquery_min_js__i4nsv1j2"},
    {{"AnUnderscore"}, "css_site.css", "css_sit__ltvhekns.c", "css_site_css__ltvhekns"},
    {{"AFirstDigit"}, "404.html", "p404_ht__sp64a3p8.c", "p404_html__sp64a3p8"},
    {{"AKeyword"}, "int", "int__34lvulu1.c", "int__34lvulu1"},
    {{"ACFileTooLongForItsField"},
     "abcdefghijklmnopq.js",
     "abcdefg__n7fahsji.c",
     "abcdefghijklmnopq_js"},
    {{"BytesPastASCII"}, "caf\xc3\xa9.html", "caf___h__jqn6eu10.c", "caf___html__jqn6eu10"},
};

class RecordNamesTest : public ::testing::TestWithParam<NamesCase> {};

TEST_P(RecordNamesTest, AreMadeFromThePathAlone) {
  const RecordNames names = RecordNamesOf(GetParam().path);
  EXPECT_EQ(names.c_file, GetParam().c_file);
  EXPECT_EQ(names.array, GetParam().array);
}

INSTANTIATE_TEST_SUITE_P(RecordNames, RecordNamesTest, ::testing::ValuesIn(kNamesCases),
                         CaseTitle<NamesCase>);

std::string Upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

// Paths whose plain forms are one, and paths near the keywords and the
// names hp_file.h uses: every C file differs from every other without
// regard to case, every array and length macro from every other symbol, and
// each fits its field and compiles.
TEST(RecordNames, NeverCollideAndAlwaysCompile) {
  // The paths css/site.css, css_site.css and css-site.css share the plain form css_site_css, which
  // only the first may keep. The two of 19 letters differ in their last, past the cut, so only the
  // hash tells their C files apart.
  std::vector<std::string> paths = {"css/site.css",
                                    "css_site.css",
                                    "css.site.css",
                                    "css/site/css",
                                    "css/site_css",
                                    "CSS/site.css",
                                    "css/Site.css",
                                    "css-site.css",
                                    "css/site.css_",
                                    "css/site.css.",
                                    "a",
                                    "A",
                                    "a_len",
                                    "A_LEN",
                                    "a.len",
                                    "a/len",
                                    "_",
                                    ".",
                                    "-",
                                    "9",
                                    "far",
                                    "__far",
                                    "_far",
                                    "near",
                                    "null",
                                    "NULL",
                                    "HTTPS_FileIndex",
                                    "https/fileindex",
                                    "int",
                                    "i/nt",
                                    "abcdefghijklmnopqrs",
                                    "abcdefghijklmnopqrt",
                                    "ABCDEFGHIJKLMNOPQRS"};
  for (char c = 'a'; c <= 'z'; ++c)
    paths.push_back(std::string(1, c) + "/page" + std::string(1, c) + ".htm");
  // Arrays and length macros share one set because they must differ from each other as well as
  // among themselves.
  std::set<std::string> c_files;
  std::set<std::string> symbols;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const RecordNames names = RecordNamesOf(path);
    EXPECT_LE(names.c_file.size(), kCFileNameLongest);
    EXPECT_LE(names.array.size(), kArrayNameLongest);
    EXPECT_EQ(names.c_file.substr(names.c_file.size() - 2), ".c");
    // kArrayNameTaken is the result RecordNamesOf itself requires before it keeps a plain array
    // name, so here it means accepted.
    EXPECT_EQ(ArrayNameProblemOf(names.array.c_str()), kArrayNameTaken) << names.array;
    EXPECT_TRUE(c_files.insert(Upper(names.c_file)).second) << names.c_file;
    EXPECT_TRUE(symbols.insert(names.array).second) << names.array;
    // The path a gives the macro A_LEN, which the path A_LEN would take as its array if its
    // capitals did not get it a hash.
    EXPECT_TRUE(symbols.insert(Upper(names.array) + "_LEN").second) << names.array;
  }
}

}  // namespace
