#include "io/file_identity.h"

#include <errno.h>
#include <unistd.h>

#include "scratch_dir_test.h"

namespace {

class FileIdentityTest : public ScratchDirTest {
 protected:
  FileIdentity Identity(const std::string& path) {
    FileIdentity identity = {0, 0};
    EXPECT_TRUE(IdentifyFile(path.c_str(), &identity)) << path;
    return identity;
  }
};

TEST_F(FileIdentityTest, OtherSpellingsAndLinksAreOneFileAndOthersAreNot) {
  Write("page", "a");
  Write("other", "a");
  ASSERT_EQ(symlink("page", Path("link").c_str()), 0);
  ASSERT_EQ(link(Path("page").c_str(), Path("hard").c_str()), 0);
  const FileIdentity page = Identity(Path("page"));
  EXPECT_TRUE(SameFile(page, Identity(dir_ + "/./page")));
  EXPECT_TRUE(SameFile(page, Identity(Path("link"))));
  EXPECT_TRUE(SameFile(page, Identity(Path("hard"))));
  EXPECT_FALSE(SameFile(page, Identity(Path("other"))));

  FILE* stream = fopen(Path("link").c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  FileIdentity opened = {0, 0};
  EXPECT_TRUE(IdentifyStream(stream, &opened));
  EXPECT_TRUE(SameFile(page, opened));
  fclose(stream);

  FileIdentity none;
  EXPECT_FALSE(IdentifyFile(Path("missing").c_str(), &none));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
