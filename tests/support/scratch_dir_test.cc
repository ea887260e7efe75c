/*
 * Gives each test a scratch directory and reads, writes and stamps trees of files. A file whose
 * content cannot be read adds a test failure and the test goes on, while a failed write aborts the
 * process. The tree readers share one recursive walk, whose relative paths are the keys the tree
 * writer takes.
 */
#include "scratch_dir_test.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "scratch_files.h"

std::string ReadFileOrAddFailure(const std::string& path) {
  std::string content;
  if (!ReadWholeFile(path, &content)) {
    ADD_FAILURE() << "cannot read " << path;
    return std::string();
  }
  return content;
}

void WriteFileOrDie(const std::string& path, const std::string& content) {
  if (!WriteWholeFile(path, content)) {
    perror(path.c_str());
    abort();
  }
}

// Adds the files below root/relative to *files; relative is "" at the root and grows by a name per
// level, "a" then "a/b". A directory that cannot be listed adds nothing.
static void CollectTree(const std::string& root, const std::string& relative,
                        const std::function<bool(const std::string&)>& skip_dir,
                        std::map<std::string, std::string>* files) {
  std::vector<std::string> names;
  if (!ListDir(relative.empty() ? root : root + "/" + relative, &names))
    return;
  for (const std::string& name : names) {
    std::string child = relative.empty() ? name : relative + "/" + name;
    struct stat info;
    // lstat does not follow links, so a link is left out and one that leads back up cannot make
    // the walk endless.
    if (lstat((root + "/" + child).c_str(), &info) != 0)
      continue;
    if (S_ISDIR(info.st_mode)) {
      if (!skip_dir(child))
        CollectTree(root, child, skip_dir, files);
    } else if (S_ISREG(info.st_mode)) {
      (*files)[child] = ReadFileOrAddFailure(root + "/" + child);
    }
  }
}

std::map<std::string, std::string> ReadTree(const std::string& dir) {
  return ReadTreeSkipping(dir, [](const std::string&) { return false; });
}

std::map<std::string, std::string> ReadTreeSkipping(
    const std::string& dir, const std::function<bool(const std::string&)>& skip_dir) {
  std::map<std::string, std::string> files;
  CollectTree(dir, "", skip_dir, &files);
  return files;
}

FileStamp StampOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    ADD_FAILURE() << "cannot look at " << path;
    return {0, 0};
  }
  // Seconds are widened before the multiplication; 2 s and 5 ns give 2000000005.
  return {info.st_ino,
          static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::map<std::string, FileStamp> StampsBelow(const std::string& dir) {
  std::map<std::string, FileStamp> stamps;
  for (const auto& file : ReadTree(dir))
    stamps[file.first] = StampOf(dir + "/" + file.first);
  return stamps;
}

static void MakeDirOrDie(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    perror(path.c_str());
    abort();
  }
}

void WriteTree(const std::string& dir, const std::map<std::string, std::string>& files) {
  MakeDirOrDie(dir);
  for (const auto& file : files) {
    // mkdir makes one level at a time, so "a/b/c.txt" needs a, then a/b, before the file is
    // written.
    for (size_t slash = file.first.find('/'); slash != std::string::npos;
         slash = file.first.find('/', slash + 1)) {
      MakeDirOrDie(dir + "/" + file.first.substr(0, slash));
    }
    WriteFileOrDie(dir + "/" + file.first, file.second);
  }
}

void ScratchDirTest::SetUp() {
  dir_ = MakeScratchDir("page_tools_test");
}

void ScratchDirTest::TearDown() {
  // Leaves dir_ before removing it, so that the next test does not start in a directory that is
  // gone.
  if (!entered_from_.empty()) {
    EXPECT_EQ(chdir(entered_from_.c_str()), 0) << entered_from_;
  }
  EXPECT_TRUE(RemoveTree(dir_)) << dir_;
}

void ScratchDirTest::EnterDir() {
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0) << dir_;
  // Set only once chdir has succeeded, as TearDown goes back whenever this is not empty.
  entered_from_ = here;
}

void ScratchDirTest::EmptyDir() {
  EXPECT_TRUE(EmptyTree(dir_)) << dir_;
}
