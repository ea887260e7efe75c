#include "io/replacement.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <set>
#include <string>

#include "scratch_dir_test.h"

// While set, flock fails as on a file system that takes no locks (NFS
// without its lock daemon): this definition stands in for the C library's in
// this test program, the replacement's code included.
bool locks_unavailable = false;

extern "C" int flock(int fd, int operation) {
  if (locks_unavailable) {
    errno = ENOLCK;
    return -1;
  }
  return static_cast<int>(syscall(SYS_flock, fd, operation));
}

namespace {

class ReplacementTest : public ScratchDirTest {
 protected:
  // Writes content through a replacement of name and moves it into place.
  void Replace(const std::string& output, const std::string& content,
               CommitMode mode = kCommitAtomically) {
    Replacement replacement;
    FILE* stream = OpenReplacement(output.c_str(), &replacement);
    ASSERT_NE(stream, nullptr) << output << ": " << strerror(errno);
    ASSERT_EQ(fwrite(content.data(), 1, content.size(), stream), content.size());
    ASSERT_TRUE(CloseReplacement(stream, &replacement, true));
    ASSERT_TRUE(CommitReplacement(&replacement, mode));
  }

  std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& file : ReadTree(dir))
      names.insert(file.first);
    return names;
  }

  mode_t ModeOf(const std::string& path) {
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
};

TEST_F(ReplacementTest, FinalFileChangesOnlyWhenCommitted) {
  Write("page.c", "old");
  Replacement first;
  Replacement second;
  FILE* a = OpenReplacement(Path("page.c").c_str(), &first);
  FILE* b = OpenReplacement(Path("page.c").c_str(), &second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Each run's temporary is its own: FINAL.XXXXXX.partial, never one fixed name.
  EXPECT_STRNE(first.temp_path, second.temp_path);
  const std::string temp_name = std::string(first.temp_path).substr(dir_.size() + 1);
  ASSERT_EQ(temp_name.size(), strlen("page.c.XXXXXX.partial")) << temp_name;
  EXPECT_EQ(temp_name.compare(0, 7, "page.c."), 0) << temp_name;
  EXPECT_EQ(temp_name.substr(13), ".partial") << temp_name;

  fputs("new", a);
  // While it is written, the temporary is held against the sweep of a run.
  const int other = open(first.temp_path, O_RDONLY);
  ASSERT_GE(other, 0);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
  ASSERT_TRUE(CloseReplacement(a, &first, false));
  EXPECT_EQ(Read("page.c"), "old");
  ASSERT_TRUE(CommitReplacement(&first, kCommitAtomically));
  EXPECT_EQ(Read("page.c"), "new");

  fputs("dropped", b);
  ASSERT_TRUE(CloseReplacement(b, &second, false));
  DiscardReplacement(&second);
  EXPECT_EQ(Read("page.c"), "new");
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"page.c"}));
}

TEST_F(ReplacementTest, FailedCommitKeepsWhatTookTheNameMeanwhile) {
  Replacement replacement;
  FILE* stream = OpenReplacement(Path("out").c_str(), &replacement);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(CloseReplacement(stream, &replacement, true));
  const std::string temp_path = replacement.temp_path;
  ASSERT_EQ(mkdir(Path("out").c_str(), 0700), 0);
  Write("out/keep", "x");
  EXPECT_FALSE(CommitReplacement(&replacement, kCommitAtomically));
  EXPECT_EQ(Read("out/keep"), "x");
  EXPECT_FALSE(PathExists(temp_path));
}

TEST_F(ReplacementTest, NewFileGetsTheModeFopenGivesAndAReplacedOneKeepsItsOwn) {
  const mode_t saved = umask(027);
  Replace(Path("new.c"), "x");
  EXPECT_EQ(ModeOf(Path("new.c")), 0640u);
  Write("kept.c", "old");
  ASSERT_EQ(chmod(Path("kept.c").c_str(), 0604), 0);
  Replace(Path("kept.c"), "y", kCommitRemovingFirst);
  umask(saved);
  EXPECT_EQ(ModeOf(Path("kept.c")), 0604u);
  EXPECT_EQ(Read("kept.c"), "y");
}

TEST_F(ReplacementTest, LinkIsWrittenThroughAndStays) {
  ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
  Write("out/page.c", "old");
  // A chain: absolute to relative, the relative one taken from its own directory.
  ASSERT_EQ(symlink("page.c", Path("out/link.c").c_str()), 0);
  ASSERT_EQ(symlink(Path("out/link.c").c_str(), Path("page.c").c_str()), 0);
  char resolved[kPathBufferSize];
  ASSERT_TRUE(FollowLinks(Path("page.c").c_str(), resolved));
  EXPECT_STREQ(resolved, Path("out/page.c").c_str());

  Replacement replacement;
  FILE* stream = OpenReplacement(Path("page.c").c_str(), &replacement);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::string(replacement.temp_path)
                .compare(0, Path("out/page.c.").size(), Path("out/page.c.")),
            0)
      << replacement.temp_path;
  fputs("new", stream);
  ASSERT_TRUE(CloseReplacement(stream, &replacement, true));
  ASSERT_TRUE(CommitReplacement(&replacement, kCommitAtomically));
  struct stat info;
  ASSERT_EQ(lstat(Path("page.c").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(Read("out/page.c"), "new");
  EXPECT_EQ(Names(Path("out")), (std::set<std::string>{"page.c"}));

  ASSERT_EQ(symlink("loop.c", Path("loop.c").c_str()), 0);
  EXPECT_FALSE(FollowLinks(Path("loop.c").c_str(), resolved));
  EXPECT_EQ(errno, ELOOP);
}

// One look tells what a name ends at: a file with its identity, through a
// link too, and a link to nothing or a name in no directory as missing.
TEST_F(ReplacementTest, FollowingLinksTellsWhatIsAtTheirEnd) {
  Write("page.c", "x");
  ASSERT_EQ(symlink("page.c", Path("link.c").c_str()), 0);
  ASSERT_EQ(symlink("gone.c", Path("dangling.c").c_str()), 0);
  struct Case {
    const char* name;
    const char* end;
    bool identified;
    bool missing;
  } cases[] = {
      {"page.c", "page.c", true, false},
      {"link.c", "page.c", true, false},
      {"dangling.c", "gone.c", false, true},
      {"no_dir/a.c", "no_dir/a.c", false, true},
  };
  FileIdentity page;
  ASSERT_TRUE(IdentifyFile(Path("page.c").c_str(), &page));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char resolved[kPathBufferSize];
    bool identified = !c.identified;
    bool missing = !c.missing;
    FileIdentity identity = {0, 0};
    ASSERT_TRUE(
        FollowLinksAndIdentify(Path(c.name).c_str(), resolved, &identified, &missing, &identity));
    EXPECT_STREQ(resolved, Path(c.end).c_str());
    EXPECT_EQ(identified, c.identified);
    EXPECT_EQ(missing, c.missing);
    if (c.identified) {
      EXPECT_TRUE(SameFile(identity, page));
    }
  }
}

// A name found missing is written without another look: what took the name
// since, a file or a link, is replaced whole by the commit, never written
// through, and where the name's directory is gone no temporary is made.
TEST_F(ReplacementTest, NewReplacementTakesTheNameWhateverTookItSince) {
  Write("elsewhere.c", "not to be written through");
  for (const char* taken_by : {"nothing", "a file", "a link"}) {
    SCOPED_TRACE(taken_by);
    Replacement replacement;
    FILE* stream = OpenNewReplacement(Path("page.c").c_str(), &replacement);
    ASSERT_NE(stream, nullptr) << strerror(errno);
    EXPECT_STREQ(replacement.final_path, Path("page.c").c_str());
    fputs("new", stream);
    ASSERT_TRUE(CloseReplacement(stream, &replacement, false));
    if (strcmp(taken_by, "a file") == 0) {
      Write("page.c", "meanwhile");
    } else if (strcmp(taken_by, "a link") == 0) {
      ASSERT_EQ(unlink(Path("page.c").c_str()), 0);
      ASSERT_EQ(symlink("elsewhere.c", Path("page.c").c_str()), 0);
    }
    ASSERT_TRUE(CommitReplacement(&replacement, kCommitAtomically));
    struct stat info;
    ASSERT_EQ(lstat(Path("page.c").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(Read("page.c"), "new");
  }
  EXPECT_EQ(Read("elsewhere.c"), "not to be written through");
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"page.c", "elsewhere.c"}));
  Replacement replacement;
  EXPECT_EQ(OpenNewReplacement(Path("no_dir/page.c").c_str(), &replacement), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

// What the name alone is replaced for: a link there (to a file elsewhere, to
// nothing, or to itself) becomes the new file, its temporary beside the link,
// and what it points to stays as it was; a file there keeps its mode as
// OpenReplacement keeps it, and a directory is refused.
TEST_F(ReplacementTest, ByNameALinkIsReplacedAndItsTargetStays) {
  ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("elsewhere").c_str(), 0755), 0);
  Write("elsewhere/target.c", "target");
  ASSERT_EQ(symlink("../elsewhere/target.c", Path("out/link.c").c_str()), 0);
  ASSERT_EQ(symlink("../elsewhere/missing.c", Path("out/dangling.c").c_str()), 0);
  ASSERT_EQ(symlink("loop.c", Path("out/loop.c").c_str()), 0);
  Write("out/file.c", "old");
  ASSERT_EQ(chmod(Path("out/file.c").c_str(), 0640), 0);
  Replacement replacement;
  FILE* stream = OpenReplacementOfName(Path("out/link.c").c_str(), &replacement);
  ASSERT_NE(stream, nullptr) << strerror(errno);
  EXPECT_STREQ(replacement.final_path, Path("out/link.c").c_str());
  EXPECT_EQ(std::string(replacement.temp_path)
                .compare(0, Path("out/link.c.").size(), Path("out/link.c.")),
            0)
      << replacement.temp_path;
  fclose(stream);
  DiscardReplacement(&replacement);
  for (const char* name : {"link.c", "dangling.c", "loop.c", "file.c"}) {
    SCOPED_TRACE(name);
    const std::string path = Path("out/") + name;
    ASSERT_TRUE(WriteWholeReplacementOfName(path.c_str(), "new", 3));
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(Read(std::string("out/") + name), "new");
  }
  EXPECT_EQ(ModeOf(Path("out/file.c")), 0640u);
  EXPECT_EQ(Names(Path("elsewhere")), (std::set<std::string>{"target.c"}));
  EXPECT_EQ(Read("elsewhere/target.c"), "target");
  EXPECT_EQ(Names(Path("out")),
            (std::set<std::string>{"link.c", "dangling.c", "loop.c", "file.c"}));

  EXPECT_EQ(OpenReplacementOfName(Path("elsewhere").c_str(), &replacement), nullptr);
  EXPECT_EQ(errno, EISDIR);
}

TEST_F(ReplacementTest, DirectoryIsRefusedAndADeviceIsWrittenInPlace) {
  ASSERT_EQ(mkdir(Path("taken").c_str(), 0755), 0);
  Replacement replacement;
  EXPECT_EQ(OpenReplacement(Path("taken").c_str(), &replacement), nullptr);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(MayReplace(Path("taken").c_str()));
  EXPECT_TRUE(MayReplace(Path("missing").c_str()));

  FILE* stream = OpenReplacement("/dev/null", &replacement);
  ASSERT_NE(stream, nullptr);
  EXPECT_STREQ(replacement.temp_path, "");
  fputs("discarded", stream);
  EXPECT_TRUE(CloseReplacement(stream, &replacement, true));
  EXPECT_TRUE(CommitReplacement(&replacement, kCommitAtomically));
  struct stat info;
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));

  stream = OpenReplacement("/dev/full", &replacement);
  ASSERT_NE(stream, nullptr);
  fputs("no room", stream);
  EXPECT_FALSE(CloseReplacement(stream, &replacement, false));
  EXPECT_EQ(errno, ENOSPC);
}

// The caller keeps what it names: an input of the run named like a leftover.
bool KeepsTheInput(const char* path, const void* context) {
  return std::string(path).find(static_cast<const char*>(context)) != std::string::npos;
}

TEST_F(ReplacementTest, LeftoversOfTheGivenNamesAloneAreRemoved) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  const char* const kept[] = {"a.c.Ab1234.partial.x", "a.c.Ab123.partial",
                              "b.c.Ab1234.partial",   "a.c",
                              "a.c.Ab_234.partial",   "a.c.Input0.partial"};
  for (const char* name : kept)
    Write(name, "keep");
  Write("a.c.Ab1234.partial", "leftover");
  Write("a.c.zzzzzz.partial", "leftover");
  Write("sub/x.c.000000.partial", "leftover");
  ASSERT_EQ(mkdir(Path("hp_merge.dir123.partial").c_str(), 0755), 0);
  const std::string a = Path("a.c");
  const std::string merge = Path("hp_merge");
  const std::string x = Path("sub/x.c");
  const char* finals[] = {x.c_str(), merge.c_str(), a.c_str()};
  // One held as a live run holds its temporary while it writes it: locked.
  Write("a.c.Held00.partial", "another run's");
  const int held = open(Path("a.c.Held00.partial").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  RemoveLeftoverReplacements(finals, 3, KeepsTheInput, "a.c.Input0.partial");
  close(held);
  std::set<std::string> expected(std::begin(kept), std::end(kept));
  expected.insert("a.c.Held00.partial");
  EXPECT_EQ(Names(dir_), expected);
  EXPECT_TRUE(PathExists(Path("hp_merge.dir123.partial")));
}

// Where no file can be locked, a run still writes its outputs, each
// temporary held by its new name alone, and the sweep, which cannot lock
// either, removes none: it cannot tell a killed run's from a live one's.
TEST_F(ReplacementTest, WithoutLocksOutputsAreStillWrittenAndNoTemporaryIsSwept) {
  Write("page.c.Ab1234.partial", "a live run's, or a killed one's");
  locks_unavailable = true;
  Replace(Path("page.c"), "new");
  const std::string page = Path("page.c");
  const char* finals[] = {page.c_str()};
  RemoveLeftoverReplacements(finals, 1, KeepsTheInput, "none");
  locks_unavailable = false;
  EXPECT_EQ(Read("page.c"), "new");
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"page.c", "page.c.Ab1234.partial"}));
}

}  // namespace
