/*
 * Checks the identity functions against real files, links and a device, using POSIX calls to set
 * them up. One test follows links and expects every route to a file to give one identity; the
 * other looks at the names themselves and expects a link to differ from its target.
 */
#include "io/file_identity.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scratch_dir_test.h"

namespace {

class FileIdentityTest : public ScratchDirTest {
 protected:
  FileIdentity Identity(const std::string& path) {
    FileIdentity identity = {0, 0};
    // A failure here does not stop the test: {0, 0} is returned, and the failure is already
    // recorded with the path.
    EXPECT_TRUE(IdentifyFile(path.c_str(), &identity)) << path;
    return identity;
  }
};

TEST_F(FileIdentityTest, OtherSpellingsAndLinksAreOneFileAndOthersAreNot) {
  // Both files hold the same byte, so only their identity can tell them apart.
  Write("page", "a");
  Write("other", "a");
  // The target is relative and is resolved from the link's own directory, so the test's working
  // directory does not matter.
  ASSERT_EQ(symlink("page", Path("link").c_str()), 0);
  ASSERT_EQ(link(Path("page").c_str(), Path("hard").c_str()), 0);
  const FileIdentity page = Identity(Path("page"));
  EXPECT_TRUE(SameFile(page, Identity(dir_ + "/./page")));
  EXPECT_TRUE(SameFile(page, Identity(Path("link"))));
  EXPECT_TRUE(SameFile(page, Identity(Path("hard"))));
  EXPECT_FALSE(SameFile(page, Identity(Path("other"))));

  // fopen follows the link, so the stream's descriptor stands for page itself.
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

// A name is looked at itself: a link is a link, whatever it points to, with
// an identity of its own.
TEST_F(FileIdentityTest, ANameItselfIsLookedAtWithoutFollowingALink) {
  Write("page", "a");
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
  ASSERT_EQ(symlink("page", Path("link").c_str()), 0);
  ASSERT_EQ(symlink("dir", Path("dir_link").c_str()), 0);
  // The target does not exist, yet the link does: lstat succeeds and the kind is a link, not
  // missing.
  ASSERT_EQ(symlink("missing", Path("dangling").c_str()), 0);
  struct Named {
    const char* name;
    PathKind kind;
  };
  const Named kNames[] = {{"page", kPathRegularFile}, {"dir", kPathDirectory},
                          {"link", kPathLink},        {"dir_link", kPathLink},
                          {"dangling", kPathLink},    {"missing", kPathMissing}};
  for (const Named& named : kNames) {
    // No row expects kPathOther, so a call that left kind unset would fail the comparison below.
    PathKind kind = kPathOther;
    FileIdentity identity = {0, 0};
    EXPECT_TRUE(LookAtName(Path(named.name).c_str(), &kind, &identity)) << named.name;
    EXPECT_EQ(kind, named.kind) << named.name;
  }
  PathKind kind = kPathOther;
  FileIdentity link = {0, 0};
  ASSERT_TRUE(LookAtName(Path("link").c_str(), &kind, &link));
  EXPECT_FALSE(SameFile(link, Identity(Path("page"))));
  FileIdentity page = {0, 0};
  ASSERT_TRUE(LookAtName(Path("page").c_str(), &kind, &page));
  EXPECT_TRUE(SameFile(page, Identity(Path("page"))));
  // A character device is neither a regular file, a directory nor a link, so it falls to the last
  // case; page only receives an identity that is not read again.
  EXPECT_TRUE(LookAtName("/dev/null", &kind, &page));
  EXPECT_EQ(kind, kPathOther);
}

}  // namespace
