// The types serve names: its own table, and a system's table for the
// extensions its own lacks, read from a table written here.
#include "pageimg/serve/serve_types.h"

#include <gtest/gtest.h>

#include <string>

#include "case_table.h"
#include "scratch_dir_test.h"

namespace {

// A table as Debian's media-types writes it, which gives ico and js types
// of its own.
const char kSystemTable[] =
    "# comment: text/x-none none\n"
    "\n"
    "application/pdf\t\t\t\t\tpdf\n"
    "image/vnd.microsoft.icon\t\t\tico\n"
    "text/javascript\t\t\t\t\tes js mjs\n"
    "model/gltf+json\t\t\t\t\tgltf # a comment after\n"
    "application/vnd.none\n"
    "noslash\t\t\t\t\t\tnoslash\n";

// The inner braces of each case fill the TableCase base, the rest name and the type expected of
// it.
struct TypeCase : TableCase {
  std::string name;
  std::string type;
};

class ContentTypesTest : public ScratchDirTest, public ::testing::WithParamInterface<TypeCase> {};

// Each case reads the table into a ContentTypes of its own, so none depends on what another left
// in the map.
TEST_P(ContentTypesTest, BuiltInWinsAndTheSystemsTableAdds) {
  Write("mime.types", kSystemTable);
  ContentTypes types;
  ReadContentTypes(Path("mime.types").c_str(), &types);
  EXPECT_EQ(ContentTypeOfName(types, GetParam().name), GetParam().type);
}

// For old.es the type comes from a line whose js and mjs are already in the map: each extension of
// a line is added or passed over by itself. The extension of x.none stands only in a comment, and
// that of x.noslash on a line whose first word has no slash. The name html is a known extension
// but has no dot before it.
INSTANTIATE_TEST_SUITE_P(
    Names, ContentTypesTest,
    ::testing::Values(TypeCase{{"BuiltIn"}, "index.HTML", "text/html"},
                      TypeCase{{"BuiltInOverTheSystems"}, "favicon.ico", "image/x-icon"},
                      TypeCase{{"LastExtension"}, "js/app.min.js", "text/javascript"},
                      TypeCase{{"FromTheSystem"}, "manual.Pdf", "application/pdf"},
                      TypeCase{{"FromTheSystemBeforeAComment"}, "scene.gltf", "model/gltf+json"},
                      TypeCase{{"OtherExtensionOfABuiltInType"}, "old.es", "text/javascript"},
                      TypeCase{{"CommentedOut"}, "x.none", "application/octet-stream"},
                      TypeCase{{"NoType"}, "x.noslash", "application/octet-stream"},
                      TypeCase{{"Unknown"}, "firmware.bin", "application/octet-stream"},
                      TypeCase{{"DotInADirectory"}, "css.d/README", "application/octet-stream"},
                      TypeCase{{"NoExtension"}, "html", "application/octet-stream"}),
    CaseTitle<TypeCase>);

// The stream does not open, so the first getline ends the loop and the built-in entries stay.
// Nothing but the table written above gives pdf a type.
TEST(ContentTypesWithoutTable, AreTheBuiltInOnes) {
  ContentTypes types;
  ReadContentTypes("/nonexistent/mime.types", &types);
  EXPECT_EQ(ContentTypeOfName(types, "app.wasm"), "application/wasm");
  EXPECT_EQ(ContentTypeOfName(types, "manual.pdf"), "application/octet-stream");
}

}  // namespace
