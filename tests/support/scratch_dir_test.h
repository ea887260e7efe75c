// The fixture of every test that works on files: a fresh scratch directory,
// removed with everything in it afterwards, and file helpers that report
// through GoogleTest.
#ifndef TESTS_SUPPORT_SCRATCH_DIR_TEST_H_
#define TESTS_SUPPORT_SCRATCH_DIR_TEST_H_

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>

#include "scratch_files.h"

// The content of the file at path; when it cannot be read, a test failure
// naming it is added and "" returned.
std::string ReadFileOrAddFailure(const std::string& path);

// Writes content as the whole file at path; aborts the tests when it cannot.
void WriteFileOrDie(const std::string& path, const std::string& content);

// Every regular file below dir, by path relative to dir, with its content.
std::map<std::string, std::string> ReadTree(const std::string& dir);
// As ReadTree, but no directory for whose path relative to dir skip_dir
// returns true is read.
std::map<std::string, std::string> ReadTreeSkipping(
    const std::string& dir, const std::function<bool(const std::string&)>& skip_dir);

// A file's identity and time: what writing it anew changes, and keeping it
// does not.
struct FileStamp {
  ino_t inode;
  long long modified_ns;
  bool operator==(const FileStamp& other) const {
    return inode == other.inode && modified_ns == other.modified_ns;
  }
  bool operator!=(const FileStamp& other) const {
    return !(*this == other);
  }
};

// The stamp of the file at path; a test failure naming it when there is none.
FileStamp StampOf(const std::string& path);

// The stamp of every regular file below dir, by path relative to dir.
std::map<std::string, FileStamp> StampsBelow(const std::string& dir);

// Writes every file of files (as ReadTree gives them) below dir, making dir and
// the directories their paths name; aborts the tests when it cannot.
void WriteTree(const std::string& dir, const std::map<std::string, std::string>& files);

class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes dir_ the working directory until the test ends, for code that works
  // on the short relative names a build script passes.
  void EnterDir();

  // Removes everything in dir_, so that the next case of a table starts in an
  // empty directory whatever the last one left there.
  void EmptyDir();

  std::string Path(const std::string& name) const {
    return dir_ + "/" + name;
  }
  void Write(const std::string& name, const std::string& content) {
    WriteFileOrDie(Path(name), content);
  }
  std::string Read(const std::string& name) const {
    return ReadFileOrAddFailure(Path(name));
  }

  std::string dir_;  // absolute

 private:
  std::string entered_from_;  // the working directory EnterDir left, if it ran
};

#endif  // TESTS_SUPPORT_SCRATCH_DIR_TEST_H_
